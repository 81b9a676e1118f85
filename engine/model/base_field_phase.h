#pragma once
// Phase 1 of a step: the base field of every point, its history entry and the
// switch-on detection.

#include "engine/model/section_run.h"

namespace furnace {

// For j = 1..D: BaseField[j] = sum over sources i = 1..D and modes k = 1..K
// of the base term, each term evaluated afresh as written
//   a = ((k * -pi) * A) / L;  b = ((k * pi) * A) / L;  E = (a * b) * StepTime
//   g = exp(E) * 2;  s_j = sin(((k * pi) * PointPos[j]) / L);  p = s_j * g
//   s_i = sin(((k * pi) * SourcePos[i]) / L);  SeriesTerm = (s_i * p) / L
//   BaseField[j] = BaseField[j] + SeriesTerm   (80-bit add, stored to double)
// then DetectSwitchOn(j, t) and History[j][t] = BaseField[j].
void BaseFieldPhase(SectionState& state, const SectionRun& run, int t);

// The detection of point j at step t > 1: when History[j][t-1] is not greater
// than TargetProfile[j] and not greater than History[j][t-2], appends the
// event (SwitchTime = StepTime - S, SwitchPoint = j). A section that would
// record more than kMaxPoints events ends the run with a message naming it.
void DetectSwitchOn(SectionState& state, const SectionRun& run, int j, int t);

}  // namespace furnace
