// The results table's rows on a generated list: every column sorted both
// ways, filters by run, section and range, the summary, and lines that
// arrive while the table is open — each against a plain reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/model/report_line.h"
#include "results/results_index.h"
#include "results/results_table.h"

namespace furnace {
namespace {

// Builds a random list of report lines and compares what ResultsTable shows with rows worked out
// directly from the numbers the lines were made of. GeneratedList keeps the texts and their source
// values side by side. The texts go through ResultsIndex, where SetRunStarts comes before Extend,
// and a ResultsTable is then opened on that index. Shown reads the table back as list positions,
// while Expected filters and sorts the source values without touching the index, so the two
// vectors must agree in content and order.
struct Generated {
  int run, section, event;
  double source, time;
};

// Runs of lines: sections ascending within a run, a few values repeated so
// that ties occur, "." and "," both used.
struct GeneratedList {
  std::vector<std::string> lines;
  std::vector<Generated> truth;
  std::vector<std::size_t> run_starts;

  void AddRun(int run, std::mt19937& random, int sections, char separator) {
    // Taken before the run's first line is added, so it is that line's position in the list.
    run_starts.push_back(lines.size());
    std::uniform_int_distribution<int> count(0, 60);
    std::uniform_int_distribution<int> pick(0, 9);
    // Multiples of 1/64 below 10^7: their 15-digit texts are exact.
    std::uniform_int_distribution<int> value(-640000000, 640000000);
    for (int n = 1; n <= sections; ++n) {
      const int lines_here = count(random);
      for (int k = 1; k <= lines_here; ++k) {
        // Three draws in ten give the repeated value. The others are exact in binary, such as 1/64
        // = 0.015625, so the tests can compare doubles with ==.
        const double source = pick(random) < 3 ? 0.5 : value(random) / 64.0;
        const double time = pick(random) < 3 ? -7.25 : -std::fabs(value(random) / 64.0);
        lines.push_back(FormatReportLine(n, source, time, separator));
        // Pushed together with the text, so lines[i] and truth[i] describe the same line; the
        // tests rely on this pairing.
        truth.push_back({run, n, k, source, time});
      }
    }
  }
  ResultsIndex::LineAt At() const {
    // The views point into `lines` and the lambda holds `this`, so the list must stay alive and
    // must not grow while an index reads through it.
    return [this](std::size_t i) { return std::string_view(lines[i]); };
  }
};

// The integer columns widen to double without loss, so one comparison serves every column. A new
// column needs its own case here: otherwise its lines would all get key 0 and Expected would leave
// them in list order.
double Key(const Generated& g, ResultsColumn c) {
  switch (c) {
    case ResultsColumn::Run: return g.run;
    case ResultsColumn::Section: return g.section;
    case ResultsColumn::Event: return g.event;
    case ResultsColumn::Source: return g.source;
    case ResultsColumn::Time: return g.time;
  }
  return 0;
}

// The rows a filter and an order should give, by brute force.
std::vector<std::size_t> Expected(const GeneratedList& list, const ResultsFilter& f,
                                  std::optional<std::pair<ResultsColumn, bool>> order) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < list.truth.size(); ++i) {
    const Generated& g = list.truth[i];
    // Run 0 stands for no restriction by run.
    if (f.run != 0 && g.run != f.run) continue;
    if (!f.sections.test(g.section)) continue;
    const double v = f.value_column == ResultsColumn::Time ? g.time : g.source;
    // Only values strictly outside are dropped, so both ends of the range belong to it.
    if (f.minimum && v < *f.minimum) continue;
    if (f.maximum && v > *f.maximum) continue;
    rows.push_back(i);
  }
  if (order) {
    // Rows were collected in ascending position, so a stable sort leaves ties in list order.
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
      const double ka = Key(list.truth[a], order->first), kb = Key(list.truth[b], order->first);
      // Descending swaps the operands instead of negating the result, since equal keys must
      // compare false both ways. With keys 0.5, 3, 0.5 at positions 0, 1, 2, up gives 0, 2, 1 and
      // down gives 1, 0, 2: the tied pair is not reversed.
      return order->second ? ka < kb : kb < ka;
    });
  }
  return rows;
}

std::vector<std::size_t> Shown(const ResultsTable& table) {
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < table.RowCount(); ++r) rows.push_back(table.LineOfRow(r));
  return rows;
}

class ResultsTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(20261225);
    list.AddRun(1, random, 42, ',');
    list.AddRun(2, random, 17, '.');  // a run that stopped in section 17
    list.AddRun(3, random, 42, ',');
    index.SetRunStarts(list.run_starts);
    index.Extend(list.lines.size(), list.At(), 4);
  }
  GeneratedList list;
  ResultsIndex index;
};

TEST_F(ResultsTableTest, IndexHoldsEachLinesRunSectionEventAndNumbers) {
  ASSERT_EQ(index.size(), list.truth.size());
  EXPECT_EQ(index.RunCount(), 3);
  for (std::size_t i = 0; i < index.size(); ++i) {
    const Generated& g = list.truth[i];
    ASSERT_EQ(index.RunOf(i), g.run) << i;
    ASSERT_EQ(index[i].section, g.section) << i;
    ASSERT_EQ(index[i].event, static_cast<std::uint32_t>(g.event)) << i;
    ASSERT_EQ(index[i].source, g.source) << i;
    ASSERT_EQ(index[i].time, g.time) << i;
  }
  // Bounds the memory per line: a million entries take at most 24 MB.
  EXPECT_LE(sizeof(IndexedLine), 24u);
}

TEST_F(ResultsTableTest, SortsEveryColumnBothWaysWithTiesInListOrder) {
  ResultsTable table(index);
  table.SetFilter(ResultsFilter{});
  EXPECT_EQ(Shown(table), Expected(list, ResultsFilter{}, std::nullopt));
  for (int c = 0; c < kResultsColumnCount; ++c) {
    // The same table is sorted again and again, so ties must follow list order and not the
    // arrangement left by the previous sort.
    for (bool up : {true, false}) {
      SCOPED_TRACE(testing::Message() << "column " << c << (up ? " up" : " down"));
      table.Sort(static_cast<ResultsColumn>(c), up);
      EXPECT_EQ(Shown(table), Expected(list, ResultsFilter{}, std::make_pair(ResultsColumn(c), up)));
    }
  }
  table.Unsort();
  EXPECT_EQ(Shown(table), Expected(list, ResultsFilter{}, std::nullopt));
}

TEST_F(ResultsTableTest, FiltersByRunSectionsAndRangeAndKeepsTheOrder) {
  ResultsFilter one_section;
  // Bit n is section n itself; reset clears the set first, so only the sections named here remain.
  one_section.sections.reset().set(5);
  ResultsFilter run_and_range;
  run_and_range.run = 2;
  run_and_range.value_column = ResultsColumn::Time;
  run_and_range.minimum = -100000.0;
  run_and_range.maximum = -7.25;  // both ends included: the repeated -7,25 is in
  ResultsFilter sections_and_source;
  sections_and_source.sections.reset().set(1).set(17).set(42);
  sections_and_source.minimum = 0.5;
  ResultsFilter no_such_run;
  no_such_run.run = 4;

  ResultsTable table(index);
  // Sorted before any filter is set: the order has to survive each SetFilter below.
  table.Sort(ResultsColumn::Source, false);
  for (const ResultsFilter& f : {one_section, run_and_range, sections_and_source, no_such_run}) {
    table.SetFilter(f);
    EXPECT_EQ(Shown(table), Expected(list, f, std::make_pair(ResultsColumn::Source, false)));
  }
  // Relies on no_such_run being the last filter in the loop.
  EXPECT_EQ(table.RowCount(), 0u);
  table.SetFilter(run_and_range);
  ASSERT_GT(table.RowCount(), 0u);
  const std::vector<std::size_t> shown = Shown(table);
  // Makes sure the data really holds a row on the upper bound, so that the inclusive end is put to
  // the test.
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                          [&](std::size_t i) { return list.truth[i].time == -7.25; }));
}

TEST_F(ResultsTableTest, SummaryPerSectionOfTheRowsShown) {
  ResultsFilter run3;
  run3.run = 3;
  ResultsTable table(index);
  table.SetFilter(run3);
  const std::vector<SectionSummary> summary = table.Summary();
  std::vector<SectionSummary> expected;
  for (const Generated& g : list.truth) {
    if (g.run != 3) continue;
    // A change of section opens a new entry, which works because one run's sections ascend. A
    // section without lines gets no entry. The count starts at 0 because the opening line is
    // counted below like the rest.
    if (expected.empty() || expected.back().section != g.section)
      expected.push_back({g.section, 0, g.time, g.time, g.source, g.source});
    SectionSummary& s = expected.back();
    ++s.lines;
    // The smallest time, wherever it stands: -7.25, -100, -3 give first -100 and last -3.
    s.first_time = std::min(s.first_time, g.time);
    s.last_time = std::max(s.last_time, g.time);
    s.smallest_source = std::min(s.smallest_source, g.source);
    s.largest_source = std::max(s.largest_source, g.source);
  }
  ASSERT_EQ(summary.size(), expected.size());
  for (std::size_t i = 0; i < summary.size(); ++i) {
    EXPECT_EQ(summary[i].section, expected[i].section);
    EXPECT_EQ(summary[i].lines, expected[i].lines);
    EXPECT_EQ(summary[i].first_time, expected[i].first_time);
    EXPECT_EQ(summary[i].last_time, expected[i].last_time);
    EXPECT_EQ(summary[i].smallest_source, expected[i].smallest_source);
    EXPECT_EQ(summary[i].largest_source, expected[i].largest_source);
  }
}

TEST(ResultsTableLarge, SortsInPiecesOnThreadsAsInOne) {
  // Enough lines that the sort splits them over threads and merges.
  std::mt19937 random(11);
  GeneratedList list;
  for (int run = 1; run <= 200; ++run) list.AddRun(run, random, 42, ',');
  // 200 runs of 42 sections with 30 lines on average make about 252000.
  ASSERT_GT(list.lines.size(), 200000u);
  ResultsIndex index;
  index.SetRunStarts(list.run_starts);
  index.Extend(list.lines.size(), list.At());
  ResultsTable table(index);
  table.SetFilter(ResultsFilter{});
  // Ties are plentiful here: about 1260 lines share each run number, so merging must keep equal
  // keys in list order too.
  for (auto [column, up] : {std::pair{ResultsColumn::Time, true}, std::pair{ResultsColumn::Source, false},
                            std::pair{ResultsColumn::Run, false}}) {
    table.Sort(column, up);
    EXPECT_EQ(Shown(table), Expected(list, ResultsFilter{}, std::make_pair(column, up)));
  }
}

TEST(ResultsTableGrowth, LinesArrivingWhileOpenJoinInOrder) {
  std::mt19937 random(7);
  GeneratedList list;
  list.AddRun(1, random, 42, ',');
  const std::size_t first_run = list.lines.size();
  // Both runs are generated before indexing starts; what arrives later is only a larger `end`.
  list.AddRun(2, random, 42, ',');

  ResultsIndex index;
  index.SetRunStarts({0});
  index.Extend(first_run / 2, list.At());
  ResultsFilter run1_section3;
  run1_section3.run = 1;
  // Run 2 has these sections too, and its lines must stay out of the filtered table when they
  // arrive.
  run1_section3.sections.reset().set(3).set(4);
  ResultsTable filtered(index);
  filtered.SetFilter(run1_section3);
  ResultsTable sorted(index);
  sorted.SetFilter(ResultsFilter{});
  sorted.Sort(ResultsColumn::Time, true);

  // The rest of run 1, then run 2, arrive in pieces.
  for (std::size_t end : {first_run, first_run + 5, list.lines.size()}) {
    // Run 2's start is given only once `end` passes it, and before Extend, so that its lines are
    // counted to run 2. At end = first_run the list still has one run; at first_run + 5 it has
    // five lines of the second.
    index.SetRunStarts(end > first_run ? std::vector<std::size_t>{0, first_run}
                                       : std::vector<std::size_t>{0});
    index.Extend(end, list.At());
    // The tables were opened on half of run 1; Update takes in the lines the index has gained
    // since, under the filter and order already set.
    filtered.Update();
    sorted.Update();
  }
  EXPECT_EQ(Shown(filtered), Expected(list, run1_section3, std::nullopt));
  EXPECT_EQ(Shown(sorted), Expected(list, ResultsFilter{}, std::make_pair(ResultsColumn::Time, true)));
  // The second run's events count afresh.
  EXPECT_EQ(index[first_run].event, 1u);
}

}  // namespace
}  // namespace furnace
