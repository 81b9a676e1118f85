#pragma once
// The text with which an error that ends a command is shown.

#include <string>
#include <string_view>

namespace furnace {

// The message with "." appended when its last character's code is above that
// of the full stop (0x2E): letters, digits, "?" and non-ASCII characters get
// one; ".", "!", ")", ",", "-", quotes and a space do not. An empty message
// stays empty. Example: "Floating point overflow" -> "Floating point overflow.".
std::string ErrorDisplayText(std::string_view message);

}  // namespace furnace
