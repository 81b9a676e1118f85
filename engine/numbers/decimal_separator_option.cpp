/*
 * Accepts a separator only if it cannot be mistaken for part of a number.
 */
#include "engine/numbers/decimal_separator_option.h"

namespace furnace {

std::optional<char> DecimalSeparatorOption(std::string_view value) {
  if (value.size() != 1) return std::nullopt;
  const char c = value[0];
  // Bytes above 0x7F fail here whether char is signed or not.
  if (c < ' ' || c > '~') return std::nullopt;
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e') return std::nullopt;
  return c;
}

}  // namespace furnace
