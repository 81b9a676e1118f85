// A section recorded through the run (sections before it computed, the run
// ending after it) holds exactly what the literal evaluation stores in the
// section state, with either engine: every completed step's History entries
// bit for bit, the step times and the events in their order.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/constants/field_text_table.h"
#include "engine/model/section_setup.h"
#include "engine/model/section_steps.h"
#include "engine/numbers/general_number_format.h"
#include "engine/numbers/x87.h"
#include "engine/run/section_recording.h"
#include "tests/line_collector.h"

namespace furnace {
namespace {

struct HistoryCase {
  const char* what;
  std::int32_t S, K;
  double A;
  std::int32_t D;
  double L, T;
  bool stops;  // the section ends with an error
};

const HistoryCase kCases[] = {
    {"the defaults of section 1: events from step 2", 100, 4, 0.2, 5, 10, 0.3, false},
    // Every point is recorded at every step; the 8001st event fails in the
    // middle of step 890, after 8 of its 9 points.
    {"too many events", 100, -1, 0.2, 9, 10, 0.3, true},
    // The first events come in step 9, whose report then fails: nothing of
    // that step is recorded.
    {"a report fails", 10, 3, 0.2, 2, 10, 0.05, true},
};

struct Reference {
  SectionState state;
  std::optional<std::string> error;
};

// The literal evaluation of the section alone, straight on a section state.
std::unique_ptr<Reference> LiteralSection(const HistoryCase& c) {
  auto ref = std::make_unique<Reference>();
  const GlobalConstants globals{c.S, c.K, c.A};
  const SectionConstants section{c.D, c.L, c.T};
  LineCollector lines;
  const SectionRun run{globals, section, 3, lines, '.'};
  x87::ClearFlags();
  try {
    SetUpSection(ref->state, section);
    RunSectionSteps(ref->state, run);
  } catch (const RunFailure& f) {
    ref->error = f.error().message;
  }
  x87::ClearFlags();
  return ref;
}

// The same constants as section 3 of a run whose sections 1 and 2 have no
// points.
FieldTextTable RunTexts(const HistoryCase& c) {
  auto text = [](double v) { return FormatGeneralNumber(v, ','); };
  FieldTextTable t;
  t.SetGlobalText(GlobalField::TimeStep, std::to_string(c.S));
  t.SetGlobalText(GlobalField::ModeCount, std::to_string(c.K));
  t.SetGlobalText(GlobalField::Conductivity, text(c.A));
  t.SetSectionText(1, SectionField::PointCount, "0");
  t.SetSectionText(2, SectionField::PointCount, "0");
  t.SetSectionText(3, SectionField::PointCount, std::to_string(c.D));
  t.SetSectionText(3, SectionField::SegmentLength, text(c.L));
  t.SetSectionText(3, SectionField::SetTemperature, text(c.T));
  // A later section that would fail: the run must end after section 3.
  t.SetSectionText(4, SectionField::PointCount, "x");
  return t;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SectionHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(SectionHistoryTest, EqualsWhatTheLiteralEvaluationStores) {
  const HistoryCase& c = GetParam();
  const auto ref = LiteralSection(c);
  ASSERT_EQ(ref->error.has_value(), c.stops) << ref->error.value_or("");
  const int failing_step = c.stops ? ref->state.CurrentStep : 0;
  const int completed = c.stops ? failing_step - 1 : kStepCount;
  ASSERT_GT(completed, 1);

  for (EngineKind engine : {EngineKind::Literal, EngineKind::Fast}) {
    SCOPED_TRACE(engine == EngineKind::Literal ? "literal" : "fast");
    RunOptions options;
    options.engine = engine;
    options.decimal_separator = ',';
    const SectionRecording r = RecordSection(RunTexts(c), 3, 0, options);
    EXPECT_TRUE(r.reached);
    ASSERT_EQ(r.error.has_value(), c.stops);
    if (c.stops) {
      EXPECT_EQ(r.error->message, *ref->error);
      EXPECT_EQ(r.error_section, 3);
    }
    ASSERT_EQ(r.history.PointCount(), c.D);
    ASSERT_EQ(r.history.StepsCompleted(), completed);
    EXPECT_EQ(r.set_temperature, c.T);
    for (int j = 1; j <= c.D; ++j) {
      EXPECT_TRUE(SameBits(r.history.Position(j), ref->state.PointPos[j])) << j;
      for (int t = 1; t <= completed; ++t)
        ASSERT_TRUE(SameBits(r.history.Value(j, t), ref->state.History(j, t)))
            << "point " << j << " step " << t;
    }
    for (int t = 1; t <= completed; ++t) {
      ASSERT_EQ(r.history.StepTime(t), static_cast<double>(t - 1) * c.S) << t;
    }

    // The events of the completed steps, in order; the state holds besides
    // only those the failing step recorded before its error.
    const auto& events = r.history.Events();
    ASSERT_GT(ref->state.SwitchCount, 0);
    ASSERT_LE(static_cast<int>(events.size()), ref->state.SwitchCount);
    for (std::size_t i = 0; i < events.size(); ++i) {
      const int e = static_cast<int>(i) + 1;
      ASSERT_TRUE(SameBits(events[i].switch_time, ref->state.SwitchTime[e])) << e;
      ASSERT_EQ(events[i].point, ref->state.SwitchPoint[e]) << e;
      ASSERT_LE(events[i].step, completed);
      ASSERT_EQ(events[i].switch_time, static_cast<double>(events[i].step - 2) * c.S) << e;
    }
    for (int e = static_cast<int>(events.size()) + 1; e <= ref->state.SwitchCount; ++e)
      ASSERT_EQ(ref->state.SwitchTime[e], static_cast<double>(failing_step - 2) * c.S) << e;
    if (!c.stops) {
      EXPECT_EQ(static_cast<int>(events.size()), ref->state.SwitchCount);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sections, SectionHistoryTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

// Where the run ends before the section, nothing of it is recorded and the
// error says where the run stopped.
TEST(SectionRecordingTest, SectionNotReached) {
  FieldTextTable texts;
  texts.SetSectionText(2, SectionField::SegmentLength, "zehn");
  RunOptions options;
  options.decimal_separator = ',';
  const SectionRecording later = RecordSection(texts, 5, 0, options);
  EXPECT_FALSE(later.reached);
  ASSERT_TRUE(later.error);
  EXPECT_EQ(later.error->message, "'zehn' is not a valid floating point value");
  EXPECT_EQ(later.error_section, 2);
  EXPECT_EQ(later.history.StepsCompleted(), 0);
  // Section 2's own text: not set up either; nor a section beyond the
  // capacity of the state.
  EXPECT_FALSE(RecordSection(texts, 2, 0, options).reached);
  texts.SetSectionText(1, SectionField::PointCount, "8001");
  EXPECT_FALSE(RecordSection(texts, 1, 0, options).reached);
  texts.SetSectionText(1, SectionField::PointCount, "5");
  // Section 1 comes before the bad text and runs to its end.
  const SectionRecording first = RecordSection(texts, 1, 0, options);
  EXPECT_TRUE(first.reached);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(first.history.StepsCompleted(), kStepCount);
}

// With K <= 0 the mode counter the run started from decides the error, as in
// the run: 0 gives 0 / 0, what an earlier run left gives a division by zero.
TEST(SectionRecordingTest, StartsFromTheRunsModeCounter) {
  FieldTextTable texts;
  texts.SetGlobalText(GlobalField::ModeCount, "0");
  texts.SetSectionText(1, SectionField::SetTemperature, "0");
  RunOptions options;
  options.decimal_separator = ',';
  const SectionRecording fresh = RecordSection(texts, 1, 0, options);
  ASSERT_TRUE(fresh.error);
  EXPECT_EQ(fresh.error->message, "Invalid floating point operation");
  const SectionRecording carried = RecordSection(texts, 1, 5, options);
  ASSERT_TRUE(carried.error);
  EXPECT_EQ(carried.error->message, "Floating point division by zero");
  EXPECT_EQ(carried.history.StepsCompleted(), 1);
}

}  // namespace
}  // namespace furnace
