// Whole runs over the 42 sections: the read order, the errors that end a run
// and what stays in the list, for both evaluations of the model.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/model/section_observer.h"
#include "engine/model/section_state.h"
#include "engine/run/section_computation.h"
#include "tests/line_collector.h"
#include "tests/small_run.h"

namespace furnace {

inline void PrintTo(const RunError& e, std::ostream* os) { *os << '"' << e.message << '"'; }

namespace {

// Counts the completed steps of the observed section and checks that they
// come one after another from step 1.
class StepCounter : public SectionObserver {
 public:
  void StepCompleted(const SectionState&, int t) override {
    if (t != steps.load() + 1) in_order = false;
    ++steps;
  }
  std::atomic<int> steps{0};
  std::atomic<bool> in_order{true};
};

// Records the sections the run announces; asks for a stop when section
// `stop_at` starts.
class SectionRecorder : public RunObserver {
 public:
  void SectionStarted(int section) override {
    sections.push_back(section);
    if (section == stop_at && stop != nullptr) stop->store(true);
  }
  std::vector<int> sections;
  int stop_at = 0;
  std::atomic<bool>* stop = nullptr;
};

std::vector<int> SectionsUpTo(int n) {
  std::vector<int> sections;
  for (int i = 1; i <= n; ++i) sections.push_back(i);
  return sections;
}

bool IsPrefix(const std::vector<std::string>& lines, const std::vector<std::string>& of) {
  return lines.size() <= of.size() && std::equal(lines.begin(), lines.end(), of.begin());
}

// The evaluation and the threads a run uses: the literal one runs in order,
// the fast one on one thread and on several.
struct RunKind {
  EngineKind engine;
  int threads;
};

class RunAllSectionsTest : public ::testing::TestWithParam<RunKind> {
 protected:
  RunOptions Options(char separator = ',') const {
    RunOptions options;
    options.decimal_separator = separator;
    options.engine = GetParam().engine;
    options.threads = GetParam().threads;
    return options;
  }
  std::optional<RunError> Run(const FieldTexts& texts, char separator = ',') {
    return computation.RunAllSections(texts, sink, Options(separator));
  }
  std::optional<RunError> Run(const FieldTexts& texts, const RunOptions& options) {
    return computation.RunAllSections(texts, sink, options);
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
  // Section 2 alone would take many seconds (400 000 modes, and with S = 0
  // no mode's factor ever decays, so every step forms all of them); section
  // 1 fails in its set-up, or in its first term, and the run ends there:
  // section 2 is stopped at its next step, or never started.
  struct Case {
    const char* name;
    const char* L1;
  };
  for (const Case& c : {Case{"set-up", "-1"}, Case{"first term", "0"}}) {
    SCOPED_TRACE(c.name);
    FieldTextTable texts = SmallRun();
    texts.SetGlobalText(GlobalField::ModeCount, "400000");
    texts.SetGlobalText(GlobalField::TimeStep, "0");
    texts.SetSectionText(1, SectionField::PointCount, "1");
    texts.SetSectionText(1, SectionField::SegmentLength, c.L1);
    texts.SetSectionText(2, SectionField::PointCount, "1");
    StepCounter section2;
    RunOptions options = Options();
    options.observed_section = 2;
    options.section_observer = &section2;
    EXPECT_EQ(Run(texts, options), Error("Floating point division by zero"));
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_LT(section2.steps.load(), kStepCount);
  }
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
  RunOptions options = Options();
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
  RunOptions options = Options();
  options.stop = &observer.stop;
  options.observer = &observer;
  const auto error = computation.RunAllSections(texts, sink, options);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->stopped);
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(computation.ModeIndex(), 0);
}

// A stop on request ends the run with `stopped`, keeps the lines appended
// before it, and leaves ModeIndex K + 1 once a step with modes ran, else as
// it was; a following run without modes shows which (0 gives 0 / 0).
TEST_P(RunAllSectionsTest, AStopKeepsTheLinesBeforeAndTheModeIndexOfWhatRan) {
  class StoppingSink : public ResultSink {
   public:
    bool AppendLine(std::string line) override {
      lines.push_back(std::move(line));
      if (static_cast<int>(lines.size()) == stop_after) stop->store(true);
      return true;
    }
    std::vector<std::string> lines;
    int stop_after = 0;
    std::atomic<bool>* stop = nullptr;
  };
  struct Case {
    const char* name;
    int stop_when_section_starts;
    int stop_after_lines;
    std::int32_t mode_index;
    const char* next_message;
  };
  const Case cases[] = {
      {"before section 1", 1, 0, 0, "Invalid floating point operation"},
      {"before section 2", 2, 0, 2, "Floating point division by zero"},
      {"after the first line", 0, 1, 2, "Floating point division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SectionComputation fresh;
    std::atomic<bool> stop{false};
    SectionRecorder recorder;
    recorder.stop = &stop;
    recorder.stop_at = c.stop_when_section_starts;
    StoppingSink stopping;
    stopping.stop = &stop;
    stopping.stop_after = c.stop_after_lines;
    RunOptions options = Options();
    options.stop = &stop;
    options.observer = &recorder;
    // Section 2 has points and modes too: threads may have begun it, but a
    // stop before its lines leaves what section 1 left.
    FieldTextTable texts = SmallRun();
    texts.SetSectionText(2, SectionField::PointCount, "2");
    const std::optional<RunError> error = fresh.RunAllSections(texts, stopping, options);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->stopped);
    EXPECT_EQ(error->message, kRunStopped);
    EXPECT_TRUE(IsPrefix(stopping.lines, kSmallRunLines));
    if (c.stop_when_section_starts == 1) {
      EXPECT_TRUE(stopping.lines.empty());
    } else if (c.stop_when_section_starts == 2) {
      EXPECT_EQ(stopping.lines, kSmallRunLines);
    } else {
      EXPECT_GE(static_cast<int>(stopping.lines.size()), c.stop_after_lines);
    }
    EXPECT_EQ(fresh.ModeIndex(), c.mode_index);

    FieldTextTable without_modes = SmallRun();
    without_modes.SetGlobalText(GlobalField::ModeCount, "0");
    without_modes.SetSectionText(1, SectionField::SetTemperature, "0");
    EXPECT_EQ(fresh.RunAllSections(without_modes, sink, Options()), Error(c.next_message));
  }
}

// An error and a stop say where the run ended, the same on every engine and
// thread count: the section, and the step that raised (or the last one
// completed before a stop); the progress shows every section's steps.
TEST_P(RunAllSectionsTest, TheEndOfARunNamesItsSectionAndStep) {
  FieldTextTable texts = SmallRun();
  RunProgress progress;
  RunOptions options = Options();
  options.progress = &progress;
  EXPECT_EQ(Run(texts, options), std::nullopt);
  for (int n = 1; n <= kSectionCount; ++n) EXPECT_EQ(progress.steps_done[n - 1].load(), kStepCount);

  // K = 100 with D = 40 in sections 3, 27 and 40: section 3 fails in step 3.
  texts.SetGlobalText(GlobalField::ModeCount, "100");
  texts.SetSectionText(1, SectionField::PointCount, "0");
  for (int n : {3, 27, 40}) texts.SetSectionText(n, SectionField::PointCount, "40");
  progress.Clear();
  std::optional<RunError> error = Run(texts, options);
  ASSERT_EQ(error, Error("Invalid floating point operation"));
  EXPECT_EQ(error->section, 3);
  EXPECT_EQ(error->step, 3);
  EXPECT_EQ(progress.steps_done[2].load(), 2);

  // Failing in its set-up: step 0.
  texts = SmallRun();
  texts.SetSectionText(4, SectionField::PointCount, "3");
  texts.SetSectionText(4, SectionField::SegmentLength, "-10");
  error = Run(texts, options);
  ASSERT_EQ(error, Error("Floating point division by zero"));
  EXPECT_EQ(error->section, 4);
  EXPECT_EQ(error->step, 0);

  // A text that does not parse: its section, before any step.
  texts.SetSectionText(4, SectionField::SegmentLength, "x");
  error = Run(texts, options);
  ASSERT_TRUE(error && error->field);
  EXPECT_EQ(error->section, 4);
  EXPECT_EQ(error->step, 0);

  // A stop: the section being appended and its last completed step.
  StoppingSink lines;
  lines.after = 1000;
  options.stop = &lines.stop;
  progress.Clear();
  error = computation.RunAllSections(ManyLines(), lines, options);
  ASSERT_TRUE(error && error->stopped);
  EXPECT_EQ(error->section, 1);
  EXPECT_GE(error->step, 1);
  EXPECT_LT(error->step, kStepCount);
  EXPECT_EQ(progress.steps_done[0].load(), error->step);
}

TEST_P(RunAllSectionsTest, SectionsAreAnnouncedInOrderUpToTheOneThatFails) {
  SectionRecorder recorder;
  RunOptions options = Options();
  options.observer = &recorder;
  EXPECT_EQ(Run(SmallRun(), options), std::nullopt);
  EXPECT_EQ(recorder.sections, SectionsUpTo(kSectionCount));
  recorder.sections.clear();
  FieldTextTable texts = SmallRun();
  texts.SetSectionText(20, SectionField::PointCount, "x");
  EXPECT_EQ(Run(texts, options), Error("''x'' is not a valid integer value"));
  EXPECT_EQ(recorder.sections, SectionsUpTo(20));
}

TEST_P(RunAllSectionsTest, AnErrorOfATextNamesItsField) {
  auto global = [](GlobalField f) { return FieldLocation{0, static_cast<int>(f)}; };
  auto of7 = [](SectionField f) { return FieldLocation{7, static_cast<int>(f)}; };
  struct Case {
    const char* name;
    std::optional<GlobalField> global_field;
    SectionField section_field;
    const char* text;
    std::optional<FieldLocation> where;
  };
  const Case cases[] = {
      {"A", GlobalField::Conductivity, {}, "a", global(GlobalField::Conductivity)},
      {"K", GlobalField::ModeCount, {}, "k", global(GlobalField::ModeCount)},
      {"S", GlobalField::TimeStep, {}, "s", global(GlobalField::TimeStep)},
      {"D7", std::nullopt, SectionField::PointCount, "d", of7(SectionField::PointCount)},
      {"D7 beyond capacity", std::nullopt, SectionField::PointCount, "8001",
       of7(SectionField::PointCount)},
      {"L7", std::nullopt, SectionField::SegmentLength, "l", of7(SectionField::SegmentLength)},
      {"L7 beyond double", std::nullopt, SectionField::SegmentLength, "1E400",
       of7(SectionField::SegmentLength)},
      {"T7", std::nullopt, SectionField::SetTemperature, "t", of7(SectionField::SetTemperature)},
      {"an error of the model names none", std::nullopt, SectionField::SegmentLength, "-1",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldTextTable texts = SmallRun();
    texts.SetSectionText(7, SectionField::PointCount, "2");
    if (c.global_field)
      texts.SetGlobalText(*c.global_field, c.text);
    else
      texts.SetSectionText(7, c.section_field, c.text);
    const std::optional<RunError> error = Run(texts);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->field, c.where);
  }
}

TEST_P(RunAllSectionsTest, TheObservedSectionShowsEveryStepAndCanEndTheRun) {
  // Section 3 reports like section 1, under its own prefix.
  FieldTextTable texts = SmallRun();
  texts.SetSectionText(3, SectionField::PointCount, "2");
  texts.SetSectionText(3, SectionField::SetTemperature, "0,05");
  for (const bool end_after : {false, true}) {
    SCOPED_TRACE(end_after ? "ends after section 1" : "runs on");
    sink.lines.clear();
    StepCounter steps;
    SectionRecorder recorder;
    RunOptions options = Options();
    options.observer = &recorder;
    options.observed_section = 1;
    options.section_observer = &steps;
    options.end_after_observed_section = end_after;
    EXPECT_EQ(Run(texts, options), std::nullopt);
    EXPECT_EQ(steps.steps.load(), kStepCount);
    EXPECT_TRUE(steps.in_order.load());
    EXPECT_EQ(recorder.sections, SectionsUpTo(end_after ? 1 : kSectionCount));
    EXPECT_EQ(sink.lines.size(), end_after ? 3u : 6u);
    EXPECT_TRUE(IsPrefix(kSmallRunLines, sink.lines));
  }
}

// An exception the run does not know, from the texts, the sink or a section
// observer (which runs on the thread that computes the section), ends the run
// as an error with its message; the lines before it stay.
TEST_P(RunAllSectionsTest, AnUnexpectedExceptionBecomesARunError) {
  class ThrowingTexts : public FieldTexts {
   public:
    explicit ThrowingTexts(const FieldTexts& texts) : texts_(texts) {}
    std::string GlobalText(GlobalField f) const override { return texts_.GlobalText(f); }
    std::string SectionText(int n, SectionField f) const override {
      if (n == 3) throw std::runtime_error("texts unavailable");
      return texts_.SectionText(n, f);
    }

   private:
    const FieldTexts& texts_;
  };
  class ThrowingSink : public ResultSink {
   public:
    bool AppendLine(std::string line) override {
      if (lines.size() == 1) throw std::runtime_error("sink broke");
      lines.push_back(std::move(line));
      return true;
    }
    std::vector<std::string> lines;
  };
  class ThrowingObserver : public SectionObserver {
   public:
    void StepCompleted(const SectionState&, int t) override {
      if (t == 500) throw std::runtime_error("observer broke");
    }
  };
  const FieldTextTable texts = SmallRun();
  {
    SCOPED_TRACE("texts");
    EXPECT_EQ(Run(ThrowingTexts(texts)), Error("Internal error: texts unavailable"));
    EXPECT_EQ(sink.lines, kSmallRunLines);
  }
  {
    SCOPED_TRACE("sink");
    ThrowingSink throwing;
    EXPECT_EQ(computation.RunAllSections(texts, throwing, Options()),
              Error("Internal error: sink broke"));
    EXPECT_EQ(throwing.lines, std::vector<std::string>(kSmallRunLines.begin(), kSmallRunLines.begin() + 1));
  }
  {
    SCOPED_TRACE("section observer");
    sink.lines.clear();
    ThrowingObserver observer;
    RunOptions options = Options();
    options.observed_section = 1;
    options.section_observer = &observer;
    EXPECT_EQ(Run(texts, options), Error("Internal error: observer broke"));
    EXPECT_TRUE(IsPrefix(sink.lines, kSmallRunLines));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RunAllSectionsTest,
                         ::testing::Values(RunKind{EngineKind::Literal, 1},
                                           RunKind{EngineKind::Fast, 1},
                                           RunKind{EngineKind::Fast, 3}),
                         [](const auto& info) {
                           if (info.param.engine == EngineKind::Literal) return std::string("Literal");
                           return "Fast" + std::to_string(info.param.threads) + "Threads";
                         });

}  // namespace
}  // namespace furnace
