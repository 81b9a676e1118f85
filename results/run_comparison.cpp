/*
 * Parses each run's lines into field values plus a table of section starts, then uses the two
 * tables to pair the lines of sections 1 to 42 and collect their differences. Run A is parsed
 * first, so when both runs have trouble it is A's that is returned. SplitIntoRuns stands apart
 * from this path: it looks at section numbers only, and a line without one stays in the run around
 * it.
 */
#include "results/run_comparison.h"

#include <cmath>

#include "results/report_line_fields.h"

namespace furnace {
namespace {

constexpr int kSections = 42;

struct ParsedRun {
  std::vector<ReportLineFields> lines;
  // The first line of each section 1..43 (43: the end).
  std::size_t begin[kSections + 2] = {};
};

std::variant<ParsedRun, ComparisonTrouble> Parse(const RunLines& run, bool is_a) {
  ParsedRun parsed;
  parsed.lines.reserve(run.count);
  int section = 1;
  for (std::size_t i = 0; i < run.count; ++i) {
    const auto fields = ParseReportLine(run.line(i));
    if (!fields) return ComparisonTrouble{is_a, i, "not a report line"};
    // A section may repeat or be skipped, but going back would break the table of starts, which is
    // filled in one pass. Sections 2, 2, 5 give begin[2] = 0 and begin[3..5] = 2, so sections 3
    // and 4 are the empty range [2, 2).
    if (fields->section < section)
      return ComparisonTrouble{is_a, i,
                               "section " + std::to_string(fields->section) + " after section " +
                                   std::to_string(section)};
    while (section < fields->section) parsed.begin[++section] = i;
    parsed.lines.push_back(*fields);
  }
  while (section <= kSections) parsed.begin[++section] = run.count;
  return parsed;
}

}  // namespace

bool RunComparison::Identical() const { return DifferingSections() == 0; }

int RunComparison::DifferingSections() const {
  int n = 0;
  for (const SectionComparison& s : sections) n += s.identical ? 0 : 1;
  return n;
}

std::variant<RunComparison, ComparisonTrouble> CompareRuns(const RunLines& a, const RunLines& b) {
  auto parsed_a = Parse(a, true);
  if (auto* trouble = std::get_if<ComparisonTrouble>(&parsed_a)) return *trouble;
  auto parsed_b = Parse(b, false);
  if (auto* trouble = std::get_if<ComparisonTrouble>(&parsed_b)) return *trouble;
  const ParsedRun& ra = std::get<ParsedRun>(parsed_a);
  const ParsedRun& rb = std::get<ParsedRun>(parsed_b);

  RunComparison result;
  for (int n = 1; n <= kSections; ++n) {
    SectionComparison s;
    s.section = n;
    s.a_begin = ra.begin[n];
    s.a_end = ra.begin[n + 1];
    s.b_begin = rb.begin[n];
    s.b_end = rb.begin[n + 1];
    const std::size_t pairs = std::min(s.ALines(), s.BLines());
    bool found = false;
    for (std::size_t k = 0; k < pairs; ++k) {
      const ReportLineFields& la = ra.lines[s.a_begin + k];
      const ReportLineFields& lb = rb.lines[s.b_begin + k];
      const double source = std::fabs(la.source - lb.source);
      const double time = std::fabs(la.time - lb.time);
      s.largest_source_difference = std::max(s.largest_source_difference, source);
      s.largest_time_difference = std::max(s.largest_time_difference, time);
      // Exact equality, with no tolerance: the smallest difference in value makes the pair differ.
      if (la.source == lb.source && la.time == lb.time) continue;
      ++s.differing_pairs;
      if (!found) s.first_difference = k;
      found = true;
    }
    s.only_in_a = s.ALines() - pairs;
    s.only_in_b = s.BLines() - pairs;
    // Only when all pairs agree can the first extra line be the first difference. With 5 lines in
    // A, 3 in B and equal pairs, first_difference is 3 and only_in_a is 2.
    if (!found && (s.only_in_a > 0 || s.only_in_b > 0)) {
      s.first_difference = pairs;
      found = true;
    }
    s.identical = !found;
    result.sections.push_back(s);
  }
  return result;
}

std::vector<std::pair<std::size_t, std::size_t>> SplitIntoRuns(const RunLines& lines) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  if (lines.count == 0) return runs;
  std::size_t begin = 0;
  int last = 0;
  for (std::size_t i = 0; i < lines.count; ++i) {
    const int section = SectionOfLine(lines.line(i));
    if (section == 0) continue;  // left for the comparison to report
    // Equal numbers stay in one run: sections 1, 2, 2, 1, 3 split into [0, 3) and [3, 5).
    if (section < last) {
      runs.emplace_back(begin, i);
      begin = i;
    }
    last = section;
  }
  runs.emplace_back(begin, lines.count);
  return runs;
}

}  // namespace furnace
