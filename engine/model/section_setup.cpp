#include "engine/model/section_setup.h"

#include <cassert>

#include "engine/numbers/x87_operations.h"

namespace furnace {
namespace {

double ProfileAt(const SectionState& s, double x, double L, double T) {
  if (x < s.RampStart) return StoreToDouble(Div(Mul(T, x), s.RampStart));
  if (x > s.RampEnd) {
    const Extended rising = Mul(Sub(x, L), T);
    return StoreToDouble(Div(rising, Sub(s.RampEnd, L)));
  }
  return T;
}

}  // namespace

void SetUpSection(SectionState& s, const SectionConstants& section) {
  const std::int32_t D = section.PointCount;
  const double L = section.SegmentLength;
  const double T = section.SetTemperature;
  assert(D <= kMaxPoints);

  s.RampStart = StoreToDouble(Mul(s.RampStartFraction, L));
  s.RampEnd = StoreToDouble(Mul(s.RampEndFraction, L));

  for (int i = 1; i <= kMaxPoints; ++i) {
    s.BaseField[i] = 0.0;
    s.SwitchField[i] = 0.0;
    s.PointPos[i] = 0.0;
    s.SourcePos[i] = 0.0;
    s.SwitchTime[i] = 0.0;
    s.TargetProfile[i] = 0.0;
    s.SwitchPoint[i] = 0;
    if (i <= D) {
      const Extended q = Div(L, static_cast<Extended>(D));
      s.PointPos[i] = StoreToDouble(Mul(q, static_cast<Extended>(i)));
      s.SourcePos[i] = s.PointPos[i];
    }
  }

  s.ClearHistory(D);

  for (int m = 1; m <= D; ++m) s.TargetProfile[m] = ProfileAt(s, s.PointPos[m], L, T);
}

}  // namespace furnace
