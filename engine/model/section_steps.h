#pragma once
// The 1000 steps of one section, evaluated literally.

#include "engine/model/section_run.h"

namespace furnace {

// For t = 1..kStepCount: StepTime = (t - 1) * S; BaseFieldPhase when D >= 1;
// SwitchedSourcePhase when SwitchCount > 0. Every term is evaluated afresh,
// every operation checked: this is the reference evaluation of the model.
// When run.cancel becomes true it stops at the next step with
// SectionCancelled; run.observer, if any, sees every completed step.
void RunSectionSteps(SectionState& state, const SectionRun& run);

// Step t alone, as RunSectionSteps runs it.
void RunSectionStep(SectionState& state, const SectionRun& run, int t);

}  // namespace furnace
