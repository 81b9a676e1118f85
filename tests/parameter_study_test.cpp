// The parameter study against separate runs of the same texts: the study
// changes no line, no error and no mode counter; and the reading of its
// names and values.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/study/parameter_study.h"
#include "engine/study/study_csv.h"
#include "small_run.h"

namespace furnace {
namespace {

// A name is one letter, and D, T and L may carry a section number from 1 to 42 without leading
// zeros. K, S and A are global and refuse a number. Section 0 in a parsed result means that no
// number was given, which is why "D" yields 0 while the text "D0" is refused.
TEST(StudyParameter, ReadsNames) {
  struct Row {
    const char* name;
    bool ok;
    bool global;
    int section;
  };
  for (const Row& r : {Row{"K", true, true, 0}, Row{"S", true, true, 0}, Row{"A", true, true, 0},
                       Row{"D", true, false, 0}, Row{"D5", true, false, 5}, Row{"T42", true, false, 42},
                       Row{"L1", true, false, 1}, Row{"D0", false, false, 0}, Row{"D43", false, false, 0},
                       Row{"D05", false, false, 0}, Row{"K1", false, false, 0}, Row{"k", false, false, 0},
                       Row{"", false, false, 0}, Row{"D5x", false, false, 0}}) {
    const auto p = ParseStudyParameter(r.name);
    // This has to be an ASSERT, because the lines after the continue dereference p. Rows that
    // expect a refusal end at that continue, so their other columns are never compared.
    ASSERT_EQ(p.has_value(), r.ok) << r.name;
    if (!p) continue;
    EXPECT_EQ(p->global, r.global) << r.name;
    EXPECT_EQ(p->section, r.section) << r.name;
    EXPECT_EQ(p->Name(), r.name);
  }
  // "T" sets every section's T zad, "D5" only section 5's D.
  const FieldTextTable base;
  // Apply must leave its input alone and return a new table, since base serves again for "D5" and
  // as the expected text of the other sections. It stores "x" without judging it; a bad text only
  // becomes an error when the variant runs.
  const FieldTextTable all = ParseStudyParameter("T")->Apply(base, "7");
  const FieldTextTable one = ParseStudyParameter("D5")->Apply(base, "x");
  for (int n = 1; n <= kSectionCount; ++n) {
    EXPECT_EQ(all.SectionText(n, SectionField::SetTemperature), "7");
    EXPECT_EQ(one.SectionText(n, SectionField::PointCount),
              n == 5 ? "x" : base.SectionText(n, SectionField::PointCount));
  }
}

TEST(StudyValues, ReadsListsAndRanges) {
  using Texts = std::vector<std::string>;
  // An empty `values` stands for a refusal, so a row cannot express a list that is accepted but
  // holds nothing.
  struct Row {
    const char* list;
    char separator;
    Texts values;  // empty: refused
  };
  // With ',' as the decimal separator, commas split a list only if it has no semicolon: "4,8,16"
  // is three values, "0,1;0,25" two. A range stops at the last value not past its end: 4:21:8
  // gives 4, 12, 20, as 28 would exceed 21. 10:1:4 counts down with a positive step to 2, as -2
  // would pass 1. Values are compared as texts, so the decimals count: 0.95:1.1:0.05 yields
  // "1.00", and a zero reached from below is "0.0", not "-0.0".
  const Row rows[] = {
      {"4,8,16", ',', {"4", "8", "16"}},
      {"0,1;0,25", ',', {"0,1", "0,25"}},
      {"0,1;", ',', {"0,1"}},
      {"5;x; 7", ',', {"5", "x", " 7"}},  // texts verbatim: a bad one is its variant's error
      {"4:20:8", ',', {"4", "12", "20"}},
      {"4:21:8", ',', {"4", "12", "20"}},
      {"10:1:4", ',', {"10", "6", "2"}},
      {"-1:1:1", '.', {"-1", "0", "1"}},
      {"0,1:0,3:0,1", ',', {"0,1", "0,2", "0,3"}},
      {"0.95:1.1:0.05", '.', {"0.95", "1.00", "1.05", "1.10"}},
      {"-0.1:0.1:0.1", '.', {"-0.1", "0.0", "0.1"}},
      {"4,,8", ',', {}},
      {"", ',', {}},
      {"1:10:0", ',', {}},
      {"1:10:-1", ',', {}},
      {"1:10", ',', {}},
      {"1:x:1", ',', {}},
      {"0:100000000:1", ',', {}},  // more than kMaxStudyVariants
  };
  for (const Row& r : rows) {
    const auto parsed = ParseStudyValues(r.list, r.separator);
    if (r.values.empty()) {
      EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << r.list;
    } else {
      // The std::get in the message runs only when the assertion fails, that is when the variant
      // holds the refusal text, so it cannot throw on the passing path.
      ASSERT_TRUE(std::holds_alternative<Texts>(parsed)) << r.list << ": " << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<Texts>(parsed), r.values) << r.list;
    }
  }
  const auto range = ParseStudyValues("4:400:4", ',');
  ASSERT_TRUE(std::holds_alternative<Texts>(range));
  // Both ends are included: (400 - 4) / 4 + 1 = 100 values.
  EXPECT_EQ(std::get<Texts>(range).size(), 100u);
  EXPECT_EQ(std::get<Texts>(range).back(), "400");
}

// Runs `texts` alone, as furnace-cli would, from `mode_index`.
VariantSummary SeparateRun(const FieldTextTable& texts, std::int32_t mode_index,
                           std::vector<std::string>* lines = nullptr) {
  // A local class cannot use the enclosing function's parameters, so the vector reaches the sink
  // through this member of the same name. It stays null when the caller wants no lines.
  struct Both : VariantSummarySink {
    using VariantSummarySink::VariantSummarySink;
    std::vector<std::string>* lines = nullptr;
    bool AppendLine(std::string line) override {
      // The copy is taken before the line is moved into the base class, after which its content is
      // unspecified.
      if (lines) lines->push_back(line);
      return VariantSummarySink::AppendLine(std::move(line));
    }
  } sink(',');
  sink.lines = lines;
  SectionComputation computation;
  computation.SetModeIndex(mode_index);
  RunOptions options;
  options.decimal_separator = ',';
  options.threads = 1;
  options.observer = &sink;
  // The sink both receives the lines and observes the run. RunAllSections is an argument of
  // Finish, so the whole run is over before the summary is made.
  return sink.Finish(computation.RunAllSections(texts, sink, options));
}

// A failed ASSERT here leaves only this function, so the caller goes on to its next variant. Once
// both sides are known to agree on having an error, testing `alone.error` is enough to read both
// messages.
void ExpectSameSummary(const VariantSummary& study, const VariantSummary& alone, const std::string& what) {
  ASSERT_EQ(study.error.has_value(), alone.error.has_value()) << what;
  if (alone.error) {
    EXPECT_EQ(study.error->message, alone.error->message) << what;
  }
  EXPECT_EQ(study.lines, alone.lines) << what;
  for (int n = 1; n <= kSectionCount; ++n) {
    const StudySectionSummary& a = study.sections[n - 1];
    const StudySectionSummary& b = alone.sections[n - 1];
    EXPECT_EQ(a.status, b.status) << what << ", section " << n;
    EXPECT_EQ(a.lines, b.lines) << what << ", section " << n;
    EXPECT_EQ(a.first_source, b.first_source) << what << ", section " << n;
    EXPECT_EQ(a.first_time, b.first_time) << what << ", section " << n;
    EXPECT_EQ(a.earliest_time, b.earliest_time) << what << ", section " << n;
    EXPECT_EQ(a.latest_time, b.latest_time) << what << ", section " << n;
    EXPECT_EQ(a.digest, b.digest) << what << ", section " << n;
  }
}

// Every variant against a separate run of its texts from the same mode
// counter, on several threads at once: values that parse, one that does not,
// one beyond the capacity (an error from section 5 on), and K = 0, whose
// lines depend on the mode counter the run starts from.
TEST(ParameterStudy, RowsAreThoseOfSeparateRuns) {
  const FieldTextTable base = SmallRun();
  struct Case {
    const char* name;
    std::vector<std::string> values;
  };
  // K = 0 appears twice, with other variants before it, so a mode counter carried over from one
  // variant to the next would show as a difference from the separate run.
  for (const Case& c : {Case{"K", {"1", "0", "x", "3", "0"}},
                        Case{"D1", {"2", "9000", "3", "0", "-1"}},
                        Case{"T", {"0,05", "0,02", "1E400"}}}) {
    const StudyParameter parameter = *ParseStudyParameter(c.name);
    StudyOptions options;
    options.decimal_separator = ',';
    options.threads = 3;
    // Must equal the mode index given to SeparateRun below, or the K = 0 variants would be
    // compared with runs from another start.
    options.mode_index = 7;
    std::vector<StudyVariant> got;
    // The callback appends without a lock, so it relies on variants being reported one at a time.
    // The number check below also demands their order, whichever thread finishes first.
    ASSERT_TRUE(RunParameterStudy(base, parameter, c.values, options,
                                  [&](const StudyVariant& v) { got.push_back(v); }));
    ASSERT_EQ(got.size(), c.values.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::string what = std::string(c.name) + "=" + c.values[i];
      EXPECT_EQ(got[i].number, i + 1) << what;
      EXPECT_EQ(got[i].value, c.values[i]) << what;
      ExpectSameSummary(got[i].summary, SeparateRun(parameter.Apply(base, c.values[i]), 7), what);
    }
  }
}

// The summary says what the lines say: for the small run, its three lines.
TEST(ParameterStudy, SummaryOfTheSmallRun) {
  std::vector<std::string> lines;
  const VariantSummary s = SeparateRun(SmallRun(), 0, &lines);
  ASSERT_EQ(lines, kSmallRunLines);
  EXPECT_FALSE(s.error);
  EXPECT_EQ(s.sections[0].lines, 3u);
  EXPECT_EQ(s.sections[0].first_source, "-4,19179700036613");
  EXPECT_EQ(s.sections[0].first_time, "-37,2395539570577");
  // The earliest time is the smallest, not that of the first line: -37,56 lies before the first
  // line's -37,24, which here is also the latest.
  EXPECT_EQ(s.sections[0].earliest_time, "-37,5595539570577");
  EXPECT_EQ(s.sections[0].latest_time, "-37,2395539570577");
  EXPECT_EQ(s.sections[1].lines, 0u);
  // Section 42 counts as computed although it produced no line; the status tells how far the run
  // got, not whether there was output.
  EXPECT_EQ(s.sections[41].status, StudySectionSummary::Status::Computed);

  // An error in section 5's texts: 1..4 computed, 5 failed, the rest not reached.
  FieldTextTable bad = SmallRun();
  bad.SetSectionText(5, SectionField::SegmentLength, "?");
  const VariantSummary e = SeparateRun(bad, 0);
  ASSERT_TRUE(e.error);
  EXPECT_EQ(e.sections[3].status, StudySectionSummary::Status::Computed);
  EXPECT_EQ(e.sections[4].status, StudySectionSummary::Status::Failed);
  EXPECT_EQ(e.sections[5].status, StudySectionSummary::Status::NotReached);
  StudyVariant v{2, "?", e};
  const std::string rows = StudyCsvRows(v, ',');
  // The CSV writes numbers with a full stop even though the separator passed is ',', so commas
  // only part the columns.
  EXPECT_NE(rows.find("2,1,?,ok,3,-4.19179700036613,-37.2395539570577,-37.5595539570577,"
                      "-37.2395539570577,"),
            std::string::npos)
      << rows;
  // The leading newline ties the match to the start of a row. A failed section shows a count of 0,
  // four empty fields and a digest; a section not reached leaves the count and digest empty too.
  // Both carry the error's message.
  EXPECT_NE(rows.find("\n2,5,?,error,0,,,,,cbf29ce484222325,'?' is not a valid floating point value.\n"),
            std::string::npos)
      << rows;
  EXPECT_NE(rows.find("\n2,6,?,not reached,,,,,,,'?' is not"), std::string::npos) << rows;
}

// Part I of N takes every N-th variant from the I-th; the parts together are
// the whole study, each variant once.
TEST(ParameterStudy, PartsTakeEveryNthVariant) {
  // Seven values in three parts give variants 1, 4, 7, then 2, 5, then 3, 6.
  const std::vector<std::string> values = {"1", "2", "3", "4", "5", "6", "7"};
  std::map<std::size_t, std::string> seen;
  for (std::size_t part = 1; part <= 3; ++part) {
    StudyOptions options;
    options.decimal_separator = ',';
    options.threads = 2;
    options.part = part;
    options.parts = 3;
    std::vector<std::size_t> numbers;
    RunParameterStudy(SmallRun(), *ParseStudyParameter("K"), values, options,
                      [&](const StudyVariant& v) {
                        numbers.push_back(v.number);
                        // emplace reports false for a number already seen, so a variant handed to
                        // two parts fails here. With no duplicates, the size check at the end
                        // shows that none was left out.
                        EXPECT_TRUE(seen.emplace(v.number, v.value).second);
                      });
    EXPECT_EQ(numbers.size(), VariantsInPart(values.size(), options));
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], part + 3 * i);
  }
  EXPECT_EQ(seen.size(), values.size());
}

// A stop ends the study without reporting the variant under way; what was
// reported stays in order.
TEST(ParameterStudy, StopsWhenAsked) {
  std::atomic<bool> stop{false};
  StudyOptions options;
  options.decimal_separator = ',';
  options.threads = 2;
  options.stop = &stop;
  std::vector<std::size_t> numbers;
  const std::vector<std::string> values(50, "1");
  const bool complete = RunParameterStudy(SmallRun(), *ParseStudyParameter("K"), values, options,
                                          [&](const StudyVariant& v) {
                                            numbers.push_back(v.number);
                                            // The flag is raised from inside the third report.
                                            // Further variants may still be reported before the
                                            // study notices it, so the checks below ask for at
                                            // least 3 and fewer than 50, not for exactly 3.
                                            if (numbers.size() == 3) stop = true;
                                          });
  EXPECT_FALSE(complete);
  ASSERT_GE(numbers.size(), 3u);
  EXPECT_LT(numbers.size(), values.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
}

}  // namespace
}  // namespace furnace
