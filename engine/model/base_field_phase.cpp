#include "engine/model/base_field_phase.h"

#include <string>

#include "engine/numbers/elementary_functions.h"

namespace furnace {

void DetectSwitchOn(SectionState& s, const SectionRun& run, int j, int t) {
  if (t <= 1) return;
  const double h1 = s.History(j, t - 1);
  const double h2 = s.History(j, t - 2);
  if (h1 > s.TargetProfile[j]) return;
  if (h1 > h2) return;
  if (s.SwitchCount >= kMaxPoints)
    throw RunFailure(RunError{"Section " + std::to_string(run.number) + " records more than " +
                              std::to_string(kMaxPoints) + " switch-on events"});
  ++s.SwitchCount;
  s.SwitchTime[s.SwitchCount] = StoreToDouble(Sub(s.StepTime, run.globals.TimeStep));
  s.SwitchPoint[s.SwitchCount] = j;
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
        const Extended k = mode;
        const Extended a = Div(Mul(Mul(k, -kPi), A), L);
        const Extended b = Div(Mul(Mul(k, kPi), A), L);
        const Extended E = Mul(Mul(a, b), s.StepTime);
        const Extended g = Mul(Exp(E), 2.0L);
        const Extended s_j = Sin(Div(Mul(Mul(k, kPi), s.PointPos[j]), L));
        const Extended p = Mul(s_j, g);
        const Extended s_i = Sin(Div(Mul(Mul(k, kPi), s.SourcePos[i]), L));
        s.SeriesTerm = StoreToDouble(Div(Mul(s_i, p), L));
        s.BaseField[j] = StoreToDouble(Add(s.BaseField[j], s.SeriesTerm));
      });
    }
    DetectSwitchOn(s, run, j, t);
    s.History(j, t) = s.BaseField[j];
  }
}

}  // namespace furnace
