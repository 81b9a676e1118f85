#pragma once
// Phase 2 of a step, once the section has switch-on events: the field of the
// switched-on sources, the combined history value and the report lines.

#include "engine/model/section_run.h"

namespace furnace {

// For j = 1..D: SwitchField[j] = sum over events e = 1..SwitchCount and modes
// k = 1..K of the switched-source term, each evaluated afresh as written
//   x = ((k * -pi) * A) / L;  y = ((k * pi) * A) / L
//   g = exp((x * y) * (StepTime - SwitchTime[e]));  c = g * (2 / L)
//   c2 = sin(((k * pi) * PointPos[j]) / L) * c
//   SeriesTerm = sin(((k * pi) * SourcePos[SwitchPoint[e]]) / L) * c2
//   SwitchField[j] = SwitchField[j] + SeriesTerm  (80-bit add, to double)
// After the modes of each event, when History[j][t] >= T, ReportSwitchOn(j, e).
// Finally History[j][t] = BaseField[j] + SwitchField[j].
// Does nothing when SwitchCount <= 0.
void SwitchedSourcePhase(SectionState& state, const SectionRun& run, int t);

// Forms the report of point j and event e with k = ModeIndex and the partial
// sum SwitchField[j], and appends its line:
//   c' = exp((x * y) * (StepTime - SwitchTime[e])) * (2 / L)
//   q = (sin(((k * pi) * SourcePos[SwitchPoint[e]]) / L) * c') / SwitchField[j]
//   ReportSource = ((arcsin(q) * L) / pi) * k
//   s = sin((pi / L) * SourcePos[SwitchPoint[e]])
//   w = ((s * ((pi / L) * PointPos[j])) / L) * SwitchField[j];  h = (L / pi) * A
//   ReportTime = ln(sin(w) * 2) * (h * h)
// Raises the first faulting operation's error (a zero SwitchField[j], |q| > 1,
// a ln of zero or of a negative), or "Unable to insert a line" when the sink
// refuses the line.
void ReportSwitchOn(SectionState& state, const SectionRun& run, int j, int e);

}  // namespace furnace
