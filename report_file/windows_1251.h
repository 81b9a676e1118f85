#pragma once
// The Windows-1251 code page, built in: one byte a character, ASCII below
// 0x80, Cyrillic and punctuation above; 0x98 is left undefined.

#include <string>
#include <string_view>

namespace furnace {

// Appends the Windows-1251 bytes of the UTF-8 `text` to `out`. A character
// the code page lacks, or a malformed sequence, becomes one "?"; the bytes
// stepped over are as many as the sequence's first byte announces (one for
// a stray byte), at most to the end of `text`. The invisible tag characters
// U+E0000..U+E007F are left out.
// Example: "Секция №1" -> D1 E5 EA F6 E8 FF 20 B9 31.
void AppendUtf8AsWindows1251(std::string_view text, std::string& out);

// Appends the UTF-8 form of the Windows-1251 `bytes` to `out`; the
// undefined byte 0x98 becomes "?".
// Example: D1 E5 EA F6 E8 FF -> "Секция".
void AppendWindows1251AsUtf8(std::string_view bytes, std::string& out);

}  // namespace furnace
