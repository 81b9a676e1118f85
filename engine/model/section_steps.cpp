/*
 * Drives a section through its steps in order, base field before switched sources.
 */
#include "engine/model/section_steps.h"

#include "engine/model/base_field_phase.h"
#include "engine/model/switched_source_phase.h"

namespace furnace {

void RunSectionStep(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  if (run.section.PointCount >= 1) BaseFieldPhase(s, run, t);
  // Tested after BaseFieldPhase, so a count raised there takes effect in the same step.
  if (s.SwitchCount > 0) SwitchedSourcePhase(s, run, t);
}

void RunSectionSteps(SectionState& s, const SectionRun& run) {
  for (int t = 1; t <= kStepCount; ++t) {
    StopWhenCancelled(run.cancel);
    RunSectionStep(s, run, t);
    AfterStep(s, run, t);
  }
}

}  // namespace furnace
