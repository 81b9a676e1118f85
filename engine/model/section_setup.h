#pragma once
// Prepares the section state for one section.

#include "engine/model/section_constants.h"
#include "engine/model/section_state.h"

namespace furnace {

// Sets the ramp bounds, leaves all kMaxPoints entries of the point and event
// arrays zero (writing only those that earlier sections may have set, see
// SectionState::ArraysInUse), lays out points and sources at PointPos[i] = (L / D) * i for
// i <= D (the quotient kept in 80 bits), clears History rows 1..D and
// computes TargetProfile[1..D] by the profile rule (x < RampStart:
// (T * x) / RampStart; x > RampEnd: ((x - L) * T) / (RampEnd - L); else T).
// Every store rounds to double. Raises the floating-point error of the first
// faulting operation: with L < 0 point 1 divides by the zero RampStart
// (division by zero, or invalid operation when T = 0).
// Precondition: D <= kMaxPoints; SwitchCount is 0.
void SetUpSection(SectionState& state, const SectionConstants& section);

}  // namespace furnace
