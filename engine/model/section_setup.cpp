/*
 * Prepares a section's state in an order that matters: ramp bounds first, then zeroed arrays with
 * fresh positions, and last the profile, which reads both.
 */
#include "engine/model/section_setup.h"

#include <algorithm>
#include <cassert>

#include "engine/model/model_formulas.h"

namespace furnace {

void SetUpSection(SectionState& s, const SectionConstants& section) {
  const std::int32_t D = section.PointCount;
  const double L = section.SegmentLength;
  const double T = section.SetTemperature;
  assert(D <= kMaxPoints);

  using I = detail::CheckedInstructions;
  s.RampStart = RampBound<I>(s.RampStartFraction, L);
  s.RampEnd = RampBound<I>(s.RampEndFraction, L);

  // Entries beyond both this section's points and what the section before
  // used read 0 already: clearing them would change nothing.
  const int in_use = std::clamp(std::max(s.ArraysInUse(), D), 0, kMaxPoints);
  // Raised before the loop writes, so if a checked formula throws midway, the next set-up still
  // clears every entry touched here.
  s.NoteArraysInUse(in_use);
  for (int i = 1; i <= in_use; ++i) {
    s.BaseField[i] = 0.0;
    s.SwitchField[i] = 0.0;
    s.PointPos[i] = 0.0;
    s.SourcePos[i] = 0.0;
    s.SwitchTime[i] = 0.0;
    s.TargetProfile[i] = 0.0;
    s.SwitchPoint[i] = 0;
    if (i <= D) {
      s.PointPos[i] = PointPosition<I>(L, D, i);
      s.SourcePos[i] = s.PointPos[i];
    }
  }

  // Lowered only after the clearing: with 500 entries in use and D = 200, entries 201..500 are now
  // zero and need no later clearing.
  s.SetArraysInUse(std::max(D, 0));
  s.ClearHistory(D);

  for (int m = 1; m <= D; ++m)
    s.TargetProfile[m] = ProfileAt<I>(s.PointPos[m], s.RampStart, s.RampEnd, L, T);
}

}  // namespace furnace
