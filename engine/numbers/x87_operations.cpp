#include "engine/numbers/x87_operations.h"

namespace furnace {

void RaiseFlaggedCondition(std::uint16_t status) {
  x87::ClearFlags();
  // One instruction flags at most one of the three conditions.
  if (status & x87::kInvalidFlag) throw RunFailure(FloatCondition::InvalidOperation);
  if (status & x87::kZeroDivideFlag) throw RunFailure(FloatCondition::DivisionByZero);
  throw RunFailure(FloatCondition::Overflow);
}

}  // namespace furnace
