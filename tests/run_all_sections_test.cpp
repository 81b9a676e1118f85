// Whole runs over the 42 sections: the read order, the errors that end a run
// and what stays in the list, for both evaluations of the model.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "tests/line_collector.h"

namespace furnace {

void PrintTo(const RunError& e, std::ostream* os) { *os << '"' << e.message << '"'; }

namespace {

// One cheap section that reports: section 1 with D = 2, K = 1, T = 0,05 gives
// exactly these three lines; every other section has no points.
const std::vector<std::string> kSmallRunLines = {
    "Секция 1. Источник=-4,19179700036613.включился=-37,2395539570577",
    "Секция 1. Источник=-1,19884899114628.включился=-37,3995539570577",
    "Секция 1. Источник=-0,364816554950657.включился=-37,5595539570577",
};

FieldTextTable SmallRun() {
  FieldTextTable t;
  for (int n = 1; n <= kSectionCount; ++n) t.SetSectionText(n, SectionField::PointCount, "0");
  t.SetGlobalText(GlobalField::ModeCount, "1");
  t.SetSectionText(1, SectionField::PointCount, "2");
  t.SetSectionText(1, SectionField::SetTemperature, "0,05");
  return t;
}

class RunAllSectionsTest : public ::testing::TestWithParam<EngineKind> {
 protected:
  std::optional<RunError> Run(const FieldTexts& texts, char separator = ',') {
    return computation.RunAllSections(texts, sink, {separator, GetParam(), 2});
  }
  static std::optional<RunError> Error(const char* message) { return RunError{message}; }

  SectionComputation computation;
  LineCollector sink;
};

TEST_P(RunAllSectionsTest, ASmallRunReportsAndTwoRunsReportTwice) {
  const FieldTextTable texts = SmallRun();
  EXPECT_EQ(Run(texts), std::nullopt);
  EXPECT_EQ(sink.lines, kSmallRunLines);
  EXPECT_EQ(computation.ModeIndex(), 2);
  EXPECT_EQ(Run(texts), std::nullopt);
  ASSERT_EQ(sink.lines.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(sink.lines.begin() + 3, sink.lines.end()), kSmallRunLines);
}

TEST_P(RunAllSectionsTest, GlobalTextsAreReadInTheOrderAKS) {
  FieldTextTable texts = SmallRun();
  texts.SetGlobalText(GlobalField::TimeStep, "s");
  texts.SetGlobalText(GlobalField::ModeCount, "k");
  texts.SetGlobalText(GlobalField::Conductivity, "a");
  EXPECT_EQ(Run(texts), Error("'a' is not a valid floating point value"));
  texts.SetGlobalText(GlobalField::Conductivity, "0,2");
  EXPECT_EQ(Run(texts), Error("''k'' is not a valid integer value"));
  texts.SetGlobalText(GlobalField::ModeCount, "1");
  EXPECT_EQ(Run(texts), Error("''s'' is not a valid integer value"));
  EXPECT_TRUE(sink.lines.empty());
  // Under a full stop the default "0,2" itself is refused.
  EXPECT_EQ(Run(FieldTextTable(), '.'), Error("'0,2' is not a valid floating point value"));
}

TEST_P(RunAllSectionsTest, SectionErrorsComeAfterTheLinesOfEarlierSections) {
  struct Case {
    const char* name;
    SectionField field;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"bad D", SectionField::PointCount, "abc", "''abc'' is not a valid integer value"},
      {"empty D", SectionField::PointCount, "", "'''' is not a valid integer value"},
      {"L beyond double", SectionField::SegmentLength, "1E400", "Floating point overflow"},
      {"bad T", SectionField::SetTemperature, "0.3", "'0.3' is not a valid floating point value"},
      {"D beyond capacity", SectionField::PointCount, "8001",
       "Section 20 has more than 8000 heating points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.lines.clear();
    FieldTextTable texts = SmallRun();
    texts.SetSectionText(20, SectionField::PointCount, "3");
    texts.SetSectionText(20, c.field, c.text);
    texts.SetSectionText(21, SectionField::PointCount, "bad");  // never read
    EXPECT_EQ(Run(texts), Error(c.message));
    EXPECT_EQ(sink.lines, kSmallRunLines);
  }
  // With L and T both bad, L is reported.
  FieldTextTable texts = SmallRun();
  texts.SetSectionText(5, SectionField::PointCount, "1");
  texts.SetSectionText(5, SectionField::SegmentLength, "x");
  texts.SetSectionText(5, SectionField::SetTemperature, "y");
  EXPECT_EQ(Run(texts), Error("'x' is not a valid floating point value"));
}

TEST_P(RunAllSectionsTest, OfSeveralFailingSectionsTheFirstIsReported) {
  // The failing sections are the largest, so threads take them up first.
  FieldTextTable texts = SmallRun();
  texts.SetSectionText(20, SectionField::PointCount, "3");
  texts.SetSectionText(20, SectionField::SegmentLength, "-1");
  texts.SetSectionText(30, SectionField::PointCount, "4");
  texts.SetSectionText(30, SectionField::SetTemperature, "0");
  texts.SetSectionText(30, SectionField::SegmentLength, "-1");
  EXPECT_EQ(Run(texts), Error("Floating point division by zero"));
  EXPECT_EQ(sink.lines, kSmallRunLines);
}

TEST_P(RunAllSectionsTest, AnErrorDoesNotWaitForALaterLongSection) {
  // Section 2 alone would take most of an hour (4.2 million modes); section 1
  // fails in its set-up, and the run ends there.
  FieldTextTable texts = SmallRun();
  texts.SetGlobalText(GlobalField::ModeCount, "4200000");
  texts.SetSectionText(1, SectionField::PointCount, "1");
  texts.SetSectionText(1, SectionField::SegmentLength, "-1");
  texts.SetSectionText(2, SectionField::PointCount, "1");
  EXPECT_EQ(Run(texts), Error("Floating point division by zero"));
  EXPECT_TRUE(sink.lines.empty());
}

TEST_P(RunAllSectionsTest, FloatingPointErrorsOfTheModel) {
  struct Case {
    const char* name;
    const char* D;
    const char* L;
    const char* T;
    const char* A;
    const char* message;
  };
  const Case cases[] = {
      {"L < 0 stops the set-up", "3", "-10", "0,3", "0,2", "Floating point division by zero"},
      {"L < 0, T = 0: 0 / 0", "3", "-10", "0", "0,2", "Invalid floating point operation"},
      {"L = 0 stops the first term", "3", "0", "0,3", "0,2", "Floating point division by zero"},
      {"L = 0, A = 0: 0 / 0", "3", "0", "0,3", "0", "Invalid floating point operation"},
      {"a negative time step makes exp overflow", "2", "10", "0,3", "1E300",
       "Floating point overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.lines.clear();
    FieldTextTable texts = SmallRun();
    texts.SetGlobalText(GlobalField::Conductivity, c.A);
    if (std::string(c.message) == "Floating point overflow") {
      texts.SetSectionText(1, SectionField::PointCount, "0");
      texts.SetGlobalText(GlobalField::TimeStep, "-100");
    }
    texts.SetSectionText(2, SectionField::PointCount, c.D);
    texts.SetSectionText(2, SectionField::SegmentLength, c.L);
    texts.SetSectionText(2, SectionField::SetTemperature, c.T);
    const std::optional<RunError> error = Run(texts);
    EXPECT_EQ(error, Error(c.message));
    if (std::string(c.A) != "0" && std::string(c.message) != "Floating point overflow") {
      EXPECT_EQ(sink.lines, kSmallRunLines);
    }
  }
}

TEST_P(RunAllSectionsTest, WithoutModesTheMessageDependsOnTheEarlierRun) {
  FieldTextTable texts = SmallRun();
  texts.SetGlobalText(GlobalField::ModeCount, "0");
  texts.SetSectionText(1, SectionField::SetTemperature, "0");
  // Fresh: ModeIndex is 0, so the numerator is 0 as well.
  EXPECT_EQ(Run(texts), Error("Invalid floating point operation"));
  EXPECT_EQ(computation.ModeIndex(), 0);
  EXPECT_EQ(Run(SmallRun()), std::nullopt);
  EXPECT_EQ(computation.ModeIndex(), 2);
  EXPECT_EQ(Run(texts), Error("Floating point division by zero"));
  EXPECT_EQ(computation.ModeIndex(), 2);
}

TEST_P(RunAllSectionsTest, NoPointsAnywhereEndsNormally) {
  FieldTextTable texts;
  for (int n = 1; n <= kSectionCount; ++n)
    texts.SetSectionText(n, SectionField::PointCount, n % 2 ? "0" : "-5");
  texts.SetSectionText(7, SectionField::SegmentLength, "0");
  EXPECT_EQ(Run(texts), std::nullopt);
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(computation.ModeIndex(), 0);
}

TEST_P(RunAllSectionsTest, ARefusedLineEndsTheRun) {
  sink.capacity = 2;
  EXPECT_EQ(Run(SmallRun()), Error("Unable to insert a line"));
  EXPECT_EQ(sink.lines,
            std::vector<std::string>(kSmallRunLines.begin(), kSmallRunLines.begin() + 2));
  EXPECT_EQ(computation.ModeIndex(), 2);  // the report came right after a mode loop
}

TEST_P(RunAllSectionsTest, TooManyEventsEndTheRunWithAMessage) {
  FieldTextTable texts = SmallRun();
  texts.SetGlobalText(GlobalField::ModeCount, "-1");
  texts.SetSectionText(1, SectionField::PointCount, "0");
  texts.SetSectionText(3, SectionField::PointCount, "12");
  EXPECT_EQ(Run(texts), Error("Section 3 records more than 8000 switch-on events"));
}

// A run of many lines: A = 0, K = 9, D = 4 in every section.
FieldTextTable ManyLines() {
  FieldTextTable t;
  t.SetGlobalText(GlobalField::Conductivity, "0");
  t.SetGlobalText(GlobalField::ModeCount, "9");
  for (int n = 1; n <= kSectionCount; ++n) t.SetSectionText(n, SectionField::PointCount, "4");
  return t;
}

// Asks for a stop once it holds `after` lines.
class StoppingSink : public LineCollector {
 public:
  bool AppendLine(std::string line) override {
    if (lines.size() + 1 >= after) stop.store(true);
    return LineCollector::AppendLine(std::move(line));
  }
  std::size_t after = 0;
  std::atomic<bool> stop{false};
};

TEST_P(RunAllSectionsTest, AStopEndsTheRunAtTheNextStepKeepingItsLines) {
  StoppingSink lines;
  lines.after = 1000;
  RunOptions options{',', GetParam(), 2};
  options.stop = &lines.stop;
  const auto error = computation.RunAllSections(ManyLines(), lines, options);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->stopped);
  EXPECT_EQ(error->message, kRunStopped);
  // The lines of the step in progress, not the section's 1.5 million.
  EXPECT_GE(lines.lines.size(), 1000u);
  EXPECT_LT(lines.lines.size(), 20000u);
  EXPECT_EQ(lines.lines[0].rfind("Секция 1. Источник=", 0), 0u);
  EXPECT_EQ(computation.ModeIndex(), 10);  // K + 1: steps with modes ran
}

// Section 1 is the smallest, so the threads begin with the others; a stop
// while the run waits for section 1 ends it before any step of it.
TEST_P(RunAllSectionsTest, AStopBeforeTheFirstSectionBeganEndsTheRun) {
  class StopAtSection : public RunObserver {
   public:
    void SectionStarted(int) override { stop.store(true); }
    std::atomic<bool> stop{false};
  } observer;
  FieldTextTable texts;
  texts.SetGlobalText(GlobalField::ModeCount, "10000");
  texts.SetSectionText(1, SectionField::PointCount, "1");
  RunOptions options{',', GetParam(), 2};
  options.stop = &observer.stop;
  options.observer = &observer;
  const auto error = computation.RunAllSections(texts, sink, options);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->stopped);
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(computation.ModeIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RunAllSectionsTest,
                         ::testing::Values(EngineKind::Literal, EngineKind::Fast),
                         [](const auto& info) {
                           return info.param == EngineKind::Literal ? "Literal" : "Fast";
                         });

}  // namespace
}  // namespace furnace
