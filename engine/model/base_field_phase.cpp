/*
 * Sums each point's base series for one step, tests that point for a switch-on, then stores the
 * sum as its history entry. The test reads only the two earlier steps, so the new sum cannot
 * affect it, and a step's events are recorded in ascending point order.
 */
#include "engine/model/base_field_phase.h"

#include <string>

#include "engine/model/model_formulas.h"

namespace furnace {

void DetectSwitchOn(SectionState& s, const SectionRun& run, int j, int t) {
  if (t <= 1) return;
  const double h1 = s.History(j, t - 1);
  const double h2 = s.History(j, t - 2);
  // Equality counts: under a target of 20, values of 18 then 18 record an event, 18 then 19 do
  // not.
  if (h1 > s.TargetProfile[j]) return;
  if (h1 > h2) return;
  if (s.SwitchCount >= kMaxPoints)
    throw RunFailure(RunError{"Section " + std::to_string(run.number) + " records more than " +
                              std::to_string(kMaxPoints) + " switch-on events"});
  // Raised before use, so the first event lands in entry 1.
  ++s.SwitchCount;
  s.SwitchTime[s.SwitchCount] = SwitchTimeOf<detail::CheckedInstructions>(s.StepTime, run.globals.TimeStep);
  s.SwitchPoint[s.SwitchCount] = j;
  s.NoteArraysInUse(s.SwitchCount);
}

void BaseFieldPhase(SectionState& s, const SectionRun& run, int t) {
  const std::int32_t D = run.section.PointCount;
  const std::int32_t K = run.globals.ModeCount;
  const double A = run.globals.Conductivity;
  const double L = run.section.SegmentLength;
  for (int j = 1; j <= D; ++j) {
    s.BaseField[j] = 0.0;
    for (int i = 1; i <= D; ++i) {
      ForEachMode(s, K, [&](std::int32_t mode) {
        using I = detail::CheckedInstructions;
        const Extended k = mode;
        const Extended g = BaseGrowth<I>(ModeDecay<I>(k, A, L), s.StepTime);
        const Extended p = BasePointFactor<I>(ModeSine<I>(k, s.PointPos[j], L), g);
        s.SeriesTerm = BaseTerm<I>(ModeSine<I>(k, s.SourcePos[i], L), p, L);
        // Each add rounds to double, so another source or mode order could change the bits.
        s.BaseField[j] = AddTerm<I>(s.BaseField[j], s.SeriesTerm);
      });
    }
    DetectSwitchOn(s, run, j, t);
    s.History(j, t) = s.BaseField[j];
  }
}

}  // namespace furnace
