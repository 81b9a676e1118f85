// The set-up and the steps of one section, checked against figures of the
// model worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/model/base_field_phase.h"
#include "engine/model/report_line.h"
#include "engine/model/section_setup.h"
#include "engine/model/section_steps.h"
#include "engine/numbers/run_error.h"
#include "engine/numbers/x87.h"
#include "tests/line_collector.h"

namespace furnace {
namespace {

class SectionModelTest : public ::testing::Test {
 protected:
  void SetUp() override { x87::ClearFlags(); }
  SectionState state;
  GlobalConstants globals{100, 4, 0.2};
  LineCollector sink;
};

TEST_F(SectionModelTest, SetUpOfFivePoints) {
  const SectionConstants section{5, 10.0, 0.3};
  SetUpSection(state, section);
  const double positions[] = {2, 4, 6, 8, 10};
  const double profile[] = {0.24, 0.18, 0.12, 0.06, 0.0};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(state.PointPos[i], positions[i - 1]) << i;
    EXPECT_EQ(state.SourcePos[i], state.PointPos[i]) << i;
    EXPECT_EQ(state.TargetProfile[i], profile[i - 1]) << i;
  }
  // The zero at point D carries the sign of -T.
  EXPECT_TRUE(std::signbit(state.TargetProfile[5]));
  for (int i = 6; i <= kMaxPoints; ++i) ASSERT_EQ(state.PointPos[i], 0.0) << i;
  EXPECT_EQ(state.RampStart, 0.0);
}

TEST_F(SectionModelTest, SetUpClearsWhatAnEarlierSectionLeft) {
  SetUpSection(state, {8, 10.0, 0.3});
  state.History(7, 3) = 1.0;
  state.SwitchTime[5] = 4.0;
  state.SwitchPoint[5] = 3;
  SetUpSection(state, {4, 10.0, 0.3});
  for (int i = 5; i <= 8; ++i) {
    EXPECT_EQ(state.PointPos[i], 0.0);
    EXPECT_EQ(state.SourcePos[i], 0.0);
    EXPECT_EQ(state.TargetProfile[i], 0.0);
  }
  EXPECT_EQ(state.SwitchTime[5], 0.0);
  EXPECT_EQ(state.SwitchPoint[5], 0);
  for (int j = 1; j <= 4; ++j)
    for (int s = 0; s <= kStepCount; ++s) ASSERT_EQ(state.History(j, s), 0.0);
}

TEST_F(SectionModelTest, SetUpEdgeLengths) {
  // D = 1: the only point lies at L, threshold zero.
  SetUpSection(state, {1, 7.5, 0.3});
  EXPECT_EQ(state.PointPos[1], 7.5);
  EXPECT_EQ(state.TargetProfile[1], 0.0);
  // L = 0: every threshold is T, no error.
  SetUpSection(state, {3, 0.0, 0.3});
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(state.TargetProfile[i], 0.3);
  // The largest section: PointPos[D] is L exactly.
  SetUpSection(state, {kMaxPoints, 10.0, 0.3});
  EXPECT_EQ(state.PointPos[kMaxPoints], 10.0);
  // D <= 0: nothing is laid out, even with L = 0.
  SetUpSection(state, {-3, 0.0, 0.3});
  EXPECT_EQ(state.PointPos[1], 0.0);
}

TEST_F(SectionModelTest, SetUpWithNegativeLengthDividesByZero) {
  try {
    SetUpSection(state, {5, -10.0, 0.3});
    ADD_FAILURE();
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.error().message, "Floating point division by zero");
  }
  try {
    SetUpSection(state, {5, -10.0, 0.0});
    ADD_FAILURE();
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.error().message, "Invalid floating point operation");
  }
}

TEST_F(SectionModelTest, BaseFieldOfTheFirstTwoSteps) {
  const SectionConstants section{5, 10.0, 0.3};
  const SectionRun run{globals, section, 1, sink, ','};
  SetUpSection(state, section);
  RunSectionStep(state, run, 1);
  EXPECT_EQ(state.StepTime, 0.0);
  // K = D - 1: the step-1 values at points 1..D-1 are D / L up to rounding.
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(state.BaseField[j], 0.5, 1e-14) << j;
  EXPECT_NEAR(state.BaseField[5], 0.0, 1e-15);
  EXPECT_EQ(state.ModeIndex, 5);
  EXPECT_EQ(state.SwitchCount, 0);  // step 1 never detects

  RunSectionStep(state, run, 2);
  EXPECT_EQ(state.StepTime, 100.0);
  EXPECT_NEAR(state.BaseField[1], 0.2477499, 1e-7);
  EXPECT_NEAR(state.BaseField[4], 0.2477499, 1e-7);
  EXPECT_NEAR(state.BaseField[2], 0.3920184, 1e-7);
  EXPECT_NEAR(state.BaseField[3], 0.3920184, 1e-7);
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(state.History(j, 2), state.BaseField[j]);
}

TEST_F(SectionModelTest, WithoutModesEveryPointSwitchesOnFromStepTwo) {
  globals.ModeCount = 0;
  state.ModeIndex = 17;
  const SectionConstants section{3, 10.0, 0.3};
  const SectionRun run{globals, section, 1, sink, ','};
  SetUpSection(state, section);
  RunSectionStep(state, run, 1);
  RunSectionStep(state, run, 2);
  ASSERT_EQ(state.SwitchCount, 3);
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(state.SwitchPoint[e], e);
    EXPECT_EQ(state.SwitchTime[e], 0.0);  // the time of step 1
  }
  EXPECT_EQ(state.ModeIndex, 17);  // no mode loop ran
  EXPECT_TRUE(sink.lines.empty());  // T > 0: no report
}

TEST_F(SectionModelTest, MoreEventsThanTheCapacityEndTheRun) {
  globals.ModeCount = 0;
  const SectionConstants section{9, 10.0, 0.3};
  const SectionRun run{globals, section, 12, sink, ','};
  SetUpSection(state, section);
  try {
    RunSectionSteps(state, run);
    ADD_FAILURE();
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.error().message, "Section 12 records more than 8000 switch-on events");
  }
  EXPECT_EQ(state.SwitchCount, kMaxPoints);
  // 9 events per step from step 2: the 8001st comes at step 890, point 9.
  EXPECT_EQ(state.CurrentStep, 890);
}

// A set-up clears only what earlier sections may have written: the events
// of a section reach far beyond its points, and the next, smaller section
// still reads 0 in every entry it does not set.
TEST_F(SectionModelTest, SetUpAfterManyEventsClearsEveryEvent) {
  globals.ModeCount = 0;
  const SectionConstants many{9, 10.0, 0.3};
  const SectionRun run{globals, many, 12, sink, ','};
  SetUpSection(state, many);
  EXPECT_THROW(RunSectionSteps(state, run), RunFailure);
  ASSERT_EQ(state.SwitchCount, kMaxPoints);
  state.SwitchCount = 0;
  SetUpSection(state, {0, 10.0, 0.3});  // no points: clears what the 9 left
  SetUpSection(state, {1, 10.0, 0.3});
  for (int i = 1; i <= kMaxPoints; ++i) {
    ASSERT_EQ(state.SwitchTime[i], 0.0) << i;
    ASSERT_EQ(state.SwitchPoint[i], 0) << i;
    if (i == 1) continue;
    ASSERT_EQ(state.PointPos[i], 0.0) << i;
    ASSERT_EQ(state.SourcePos[i], 0.0) << i;
    ASSERT_EQ(state.TargetProfile[i], 0.0) << i;
    ASSERT_EQ(state.BaseField[i], 0.0) << i;
  }
  EXPECT_EQ(state.PointPos[1], 10.0);
}

TEST(StepTimeOf, WrapsLikeA32BitProduct) {
  EXPECT_EQ(StepTimeOf(1, 100), 0.0);
  EXPECT_EQ(StepTimeOf(1000, 100), 99900.0);
  EXPECT_EQ(StepTimeOf(716, 3000000), 2145000000.0);
  EXPECT_EQ(StepTimeOf(717, 3000000), -2146967296.0);
  EXPECT_EQ(StepTimeOf(3, -2147483647 - 1), 0.0);
}

TEST(FormatReportLine, PrefixesOfTheSections) {
  EXPECT_EQ(FormatReportLine(1, 0.5, -37.25, ','), "Секция 1. Источник=0,5.включился=-37,25");
  EXPECT_EQ(FormatReportLine(2, 0.5, -37.25, ','), "Секция 2.источник=0,5.включился=-37,25");
  EXPECT_EQ(FormatReportLine(42, 1e-5, 0.0, '.'), "Секция 42.источник=1E-5.включился=0");
}

}  // namespace
}  // namespace furnace
