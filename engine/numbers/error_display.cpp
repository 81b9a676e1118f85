#include "engine/numbers/error_display.h"

namespace furnace {

std::string ErrorDisplayText(std::string_view message) {
  std::string text(message);
  // In UTF-8 the last byte of a non-ASCII character is above 0x7F, so testing
  // the last byte gives the same answer as testing the last character.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) text += '.';
  return text;
}

}  // namespace furnace
