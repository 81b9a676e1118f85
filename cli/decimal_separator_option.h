#pragma once
// The value of furnace-cli's --decimal-separator option.

#include <optional>
#include <string_view>

// The separator `value` names: one printable ASCII character (a space up to
// "~") other than a digit, "+", "-", "E" or "e", which a number text uses
// for themselves. Nothing for anything else. Examples: "," -> ',', "." ->
// '.', "e" -> nothing, "\xff" -> nothing, ",," -> nothing.
std::optional<char> DecimalSeparatorOption(std::string_view value);
