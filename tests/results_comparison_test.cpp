// Two runs compared section by section, the lines read back, and saved
// results files in either encoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/report_line.h"
#include "report_file/report_encoding.h"
#include "results/report_line_fields.h"
#include "results/run_comparison.h"
#include "results/saved_report.h"

namespace furnace {
namespace {

using Lines = std::vector<std::string>;

// The accessor refers to the caller's vector, which must outlive the result and keep its size. A
// temporary is fine only within the same full expression, as in the call with an empty Lines.
RunLines Of(const Lines& lines) {
  return RunLines{lines.size(), [&lines](std::size_t i) { return std::string_view(lines[i]); }};
}

// A run: `per_section[N-1]` lines in section N, values from the section and place.
Lines MakeRun(const std::vector<int>& per_section, char separator = ',') {
  // Line k of section n has source n + k/8 and time -1000n + k: for section 2 and k = 4 that is
  // 2.5 and -1996. Eighths are exact in binary and short in decimal, so these values survive
  // formatting and parsing, and differences can be compared exactly.
  Lines run;
  for (int n = 1; n <= static_cast<int>(per_section.size()); ++n)
    for (int k = 0; k < per_section[n - 1]; ++k)
      run.push_back(FormatReportLine(n, n + k / 8.0, -1000.0 * n + k, separator));
  return run;
}

TEST(ParseReportLine, ReadsBothPrefixesAndNumberForms) {
  struct Case {
    const char* line;
    bool ok;
    int section;
    double source, time;
  } cases[] = {
      {"Секция 1. Источник=0,5.включился=-37,25", true, 1, 0.5, -37.25},
      {"Секция 42.источник=-1,5E-7.включился=1E15", true, 42, -1.5e-7, 1e15},
      {"Секция 2.источник=0.5.включился=12", true, 2, 0.5, 12},  // "." as separator
      {"Секция 7.источник=3.включился=4,666666666666667", true, 7, 3, 4.666666666666667},
      {"Секция 43.источник=1.включился=2", false, 0, 0, 0},
      {"Секция 02.источник=1.включился=2", false, 0, 0, 0},
      {"Секция 1.источник=1.включился=2", false, 0, 0, 0},  // section 1 has its own prefix
      {"Секция 2.источник=1.включился=", false, 0, 0, 0},
      {"Секция 2.источник=1,.включился=2", false, 0, 0, 0},
      {"Секция 2.источник=+1.включился=2", false, 0, 0, 0},
      {"Секция 2.источник=1", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  // Refused rows stop at the continue, so the zeros in their other columns are never compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto fields = ParseReportLine(c.line);
    ASSERT_EQ(fields.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(fields->section, c.section);
    EXPECT_EQ(fields->source, c.source);
    EXPECT_EQ(fields->time, c.time);
  }
}

TEST(ParseReportLine, ReadsBackEveryFormattedDoubleExactly) {
  // The 15-digit texts read back to the stored double whenever the double is
  // itself the nearest to its 15-digit text, as report values are.
  for (double v : {0.1, 2.0 / 3, -123456.789, 1e-300, 5e-324 * 1e10, 9.87654321e200, 0.0}) {
    const std::string line = FormatReportLine(3, v, -v, ',');
    const auto fields = ParseReportLine(line);
    ASSERT_TRUE(fields) << line;
    // The texts are compared, not the doubles: 2.0 / 3 needs more than 15 digits, so the value
    // read back may differ from v, yet it must format to the same line.
    EXPECT_EQ(FormatReportLine(3, fields->source, fields->time, ','), line);
  }
}

TEST(CompareRuns, TableOfCases) {
  std::vector<int> full(42, 3);
  full[1] = 10;  // section 2 has 10 lines

  // The same run with one line of section 2 changed.
  Lines one_changed = MakeRun(full);
  one_changed[3 + 4] = FormatReportLine(2, 99.5, -2000 + 4, ',');

  // A run that stopped on an error in section 5 after 1 of its 3 lines.
  Lines stopped = MakeRun(full);
  // Keeps 20 lines: sections 1 to 4 whole and the first line of section 5. Sections 5 to 42 then
  // differ, 38 in all, and section 5 has two lines only in A.
  stopped.resize(3 + 10 + 3 + 3 + 1);

  // A longer run: section 9 has 2 lines more.
  std::vector<int> longer_sections = full;
  // The extra lines shift all later sections within the run, yet only section 9 may count as
  // differing, since lines are matched by their place in the section.
  longer_sections[8] = 5;

  // `differing` counts sections over the whole run, while the columns from `section` on describe
  // just that one. The row with another separator must come out identical, so the comparison goes
  // by values and not by text.
  struct Case {
    const char* name;
    Lines a, b;
    int differing;
    // For one section: its number and what is expected of it.
    int section;
    bool identical;
    std::size_t first_difference, only_in_a, only_in_b;
    double source_difference, time_difference;
  } cases[] = {
      {"identical", MakeRun(full), MakeRun(full), 0, 2, true, 0, 0, 0, 0, 0},
      {"identical with another separator", MakeRun(full), MakeRun(full, '.'), 0, 2, true, 0, 0, 0,
       0, 0},
      {"one line changed", MakeRun(full), one_changed, 1, 2, false, 4, 0, 0, 99.5 - (2 + 4 / 8.0),
       0},
      {"ends in an error in section 5 in B only", MakeRun(full), stopped, 38, 5, false, 1, 2, 0, 0,
       0},
      {"after the error the section is only in A", MakeRun(full), stopped, 38, 6, false, 0, 3, 0,
       0, 0},
      {"longer run", MakeRun(full), MakeRun(longer_sections), 1, 9, false, 3, 0, 2, 0, 0},
      {"both empty", Lines{}, Lines{}, 0, 1, true, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = CompareRuns(Of(c.a), Of(c.b));
    ASSERT_TRUE(std::holds_alternative<RunComparison>(result));
    const RunComparison& r = std::get<RunComparison>(result);
    // All 42 sections are present even for two empty runs, so a section can be looked up by its
    // number minus one.
    ASSERT_EQ(r.sections.size(), 42u);
    EXPECT_EQ(r.DifferingSections(), c.differing);
    EXPECT_EQ(r.Identical(), c.differing == 0);
    const SectionComparison& s = r.sections[c.section - 1];
    EXPECT_EQ(s.section, c.section);
    EXPECT_EQ(s.identical, c.identical);
    // The place of the first difference has a meaning only when there is one. It counts from 0
    // within the section: in the longer run it is 3, just past the three shared lines.
    if (!c.identical) {
      EXPECT_EQ(s.first_difference, c.first_difference);
    }
    EXPECT_EQ(s.only_in_a, c.only_in_a);
    EXPECT_EQ(s.only_in_b, c.only_in_b);
    EXPECT_EQ(s.largest_source_difference, c.source_difference);
    EXPECT_EQ(s.largest_time_difference, c.time_difference);
  }
}

// Ranges are half open and index the whole run, not the section. Section 3 is missing from b, so
// its range is empty and sits at the end, 4 to 4. Sections 1 to 3 differ in their line counts; the
// others are empty in both runs and count as the same.
TEST(CompareRuns, SectionRangesPointAtTheSectionsLines) {
  const Lines a = MakeRun({2, 0, 4});
  const Lines b = MakeRun({1, 3});
  const RunComparison r = std::get<RunComparison>(CompareRuns(Of(a), Of(b)));
  EXPECT_EQ(r.sections[0].a_begin, 0u);
  EXPECT_EQ(r.sections[0].a_end, 2u);
  EXPECT_EQ(r.sections[2].a_begin, 2u);
  EXPECT_EQ(r.sections[2].a_end, 6u);
  EXPECT_EQ(r.sections[1].b_begin, 1u);
  EXPECT_EQ(r.sections[1].b_end, 4u);
  EXPECT_EQ(r.sections[2].b_begin, 4u);
  EXPECT_EQ(r.sections[2].b_end, 4u);
  EXPECT_EQ(r.DifferingSections(), 3);
}

TEST(CompareRuns, RefusesLinesThatAreNotOneRun) {
  const Lines not_a_report = {"Секция 1. Источник=1.включился=2", "hello"};
  const Lines two_runs = {"Секция 3.источник=1.включился=2", "Секция 1. Источник=1.включился=2"};
  const Lines fine = MakeRun({1});
  auto r = CompareRuns(Of(fine), Of(not_a_report));
  ASSERT_TRUE(std::holds_alternative<ComparisonTrouble>(r));
  EXPECT_FALSE(std::get<ComparisonTrouble>(r).in_a);
  EXPECT_EQ(std::get<ComparisonTrouble>(r).line, 1u);
  EXPECT_EQ(std::get<ComparisonTrouble>(r).reason, "not a report line");
  r = CompareRuns(Of(two_runs), Of(fine));
  ASSERT_TRUE(std::holds_alternative<ComparisonTrouble>(r));
  // Both lines are valid by themselves; the refusal comes from the section number going down,
  // which is where SplitIntoRuns would begin a new run.
  EXPECT_EQ(std::get<ComparisonTrouble>(r).reason, "section 1 after section 3");
}

TEST(SplitIntoRuns, ANewRunBeginsWhereTheSectionGoesDown) {
  // The sections read 1, 1, 2, 3, then 2, 2, then 1. The second run starts at section 2, so a
  // split that waited for section 1 would miss it; the drops from 3 to 2 and from 2 to 1 give the
  // bounds 4 and 6.
  Lines lines = MakeRun({2, 1, 1});
  const Lines second = MakeRun({0, 2});
  lines.insert(lines.end(), second.begin(), second.end());
  const Lines third = MakeRun({1});
  lines.insert(lines.end(), third.begin(), third.end());
  const auto runs = SplitIntoRuns(Of(lines));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], std::make_pair(std::size_t{0}, std::size_t{4}));
  EXPECT_EQ(runs[1], std::make_pair(std::size_t{4}, std::size_t{6}));
  EXPECT_EQ(runs[2], std::make_pair(std::size_t{6}, std::size_t{7}));
  EXPECT_TRUE(SplitIntoRuns(Of(Lines{})).empty());
}

TEST(SavedReport, ReadsBothEncodingsToTheSameLines) {
  const Lines run = MakeRun({2, 1, 0, 1});
  for (const ReportEncoding encoding : {ReportEncoding::Windows1251CrLf, ReportEncoding::Utf8Lf}) {
    ReportLineEncoder encoder(encoding);
    std::string bytes;
    for (const std::string& line : run) encoder.AppendLine(line, bytes);
    // FromBytes is not told the encoding and must find it from the bytes. The lines contain
    // Cyrillic words, so the two encodings really differ here.
    const SavedReport saved = SavedReport::FromBytes(bytes);
    EXPECT_EQ(saved.encoding(), encoding == ReportEncoding::Utf8Lf ? SavedReport::Encoding::Utf8
                                                                    : SavedReport::Encoding::Windows1251);
    ASSERT_EQ(saved.size(), run.size());
    for (std::size_t i = 0; i < run.size(); ++i) EXPECT_EQ(saved[i], run[i]);
    const auto r = CompareRuns(Of(run), saved.Lines(0, saved.size()));
    EXPECT_TRUE(std::get<RunComparison>(r).Identical());
  }
  // A last line without its line end, a byte-order mark, an empty file.
  const SavedReport tail = SavedReport::FromBytes("\xEF\xBB\xBF" "a\r\nb");
  // The literal above is in two pieces because the 'a' would otherwise be read as another
  // hexadecimal digit of the \xBF escape. The mark must not show up in the first line, nor the
  // carriage return at its end.
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0], "a");
  EXPECT_EQ(tail[1], "b");
  EXPECT_EQ(SavedReport::FromBytes("").size(), 0u);
  // A lone line end makes one empty line, whereas an empty file has none.
  EXPECT_EQ(SavedReport::FromBytes("\n").size(), 1u);
}

}  // namespace
}  // namespace furnace
