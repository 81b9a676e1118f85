/*
 * Maps each floating-point condition to a fixed message, which RunFailure's condition constructor
 * copies into its error.
 */
#include "engine/numbers/run_error.h"

namespace furnace {

const char* FloatConditionMessage(FloatCondition condition) {
  switch (condition) {
    case FloatCondition::InvalidOperation:
      return "Invalid floating point operation";
    case FloatCondition::DivisionByZero:
      return "Floating point division by zero";
    case FloatCondition::Overflow:
      return "Floating point overflow";
  }
  // Reached only by a value outside the three enumerators.
  return "Invalid floating point operation";
}

}  // namespace furnace
