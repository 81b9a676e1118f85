#pragma once
// Texts from files and command lines, made safe to print: a terminal never
// receives a control character or a broken UTF-8 sequence from them.

#include <string>
#include <string_view>

namespace furnace {

// The text with every control character and every byte that is not part of
// well-formed UTF-8 written as an escape: TAB, LF and CR as "\t", "\n",
// "\r", the others as "\xNN" (C0 controls, DEL, the C1 controls U+0080 to
// U+009F as their two bytes, stray bytes). Printable characters, including
// non-ASCII ones and the backslash, stay as they are, so applying it twice
// gives the same text as applying it once.
// Examples: "D\x1b[2J" -> "D\\x1b[2J", "a\tb" -> "a\\tb", "\xff" -> "\\xff",
// "Печь" -> "Печь".
std::string PrintableText(std::string_view text);

}  // namespace furnace
