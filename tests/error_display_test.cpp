// The full-stop rule of the error display.

#include "engine/numbers/error_display.h"

#include <gtest/gtest.h>

namespace furnace {
namespace {

// The last character decides. Letters and digits gain a full stop, and so does a question mark,
// while a message ending in a full stop, exclamation mark, closing bracket, comma, hyphen, quote
// or space stays unchanged. The Cyrillic row covers a last letter of two UTF-8 bytes, and an empty
// message stays empty.
TEST(ErrorDisplayText, Table) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"''abc'' is not a valid integer value", "''abc'' is not a valid integer value."},
      {"'''' is not a valid integer value", "'''' is not a valid integer value."},
      {"'1.5' is not a valid floating point value", "'1.5' is not a valid floating point value."},
      {"Invalid floating point operation", "Invalid floating point operation."},
      {"Floating point division by zero", "Floating point division by zero."},
      {"Floating point overflow", "Floating point overflow."},
      {"Already stopped.", "Already stopped."},
      {"Why?", "Why?."},
      {"Digit 7", "Digit 7."},
      {"bang!", "bang!"},
      {"(x)", "(x)"},
      {"a,", "a,"},
      {"a-", "a-"},
      {"quote'", "quote'"},
      {"quote\"", "quote\""},
      {"space ", "space "},
      {"Ошибка", "Ошибка."},
      {"", ""},
  };
  // The message is streamed so that a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(ErrorDisplayText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace furnace
