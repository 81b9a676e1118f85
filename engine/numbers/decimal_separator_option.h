#pragma once
// The value of the --decimal-separator option of both programs.

#include <optional>
#include <string_view>

namespace furnace {

// The separator `value` names: one printable ASCII character (a space up to
// "~") other than a digit, "+", "-", "E" or "e", which a number text uses
// for themselves. Nothing for anything else. Examples: "," -> ',', "." ->
// '.', "e" -> nothing, "\xff" -> nothing, ",," -> nothing.
std::optional<char> DecimalSeparatorOption(std::string_view value);

}  // namespace furnace
