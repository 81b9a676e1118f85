#include "report_file/windows_1251.h"

#include <cstdint>

namespace furnace {
namespace {

// The character of each byte from 0x80 on; 0 for the undefined 0x98.
constexpr char32_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    // C0..FF: А..я, U+0410..U+044F in order.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of character `c`, or 0 when the code page lacks it (NUL itself
// is below 0x80 and never looked up here).
unsigned char ByteOf(char32_t c) {
  if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(0xC0 + (c - 0x0410));
  for (int i = 0; i < 64; ++i)
    if (kUpperHalf[i] == c) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// The length of the UTF-8 sequence that starts with `lead`, 1 for a stray
// byte, so an unconvertible character is stepped over whole.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The character of the well-formed sequence text[0, length), or
// char32_t(-1) for a malformed one (a missing continuation byte, an
// over-long form, a surrogate, beyond U+10FFFF).
char32_t DecodeUtf8(std::string_view text, std::size_t length) {
  if (length < 2 || length > text.size()) return char32_t(-1);
  const auto lead = static_cast<unsigned char>(text[0]);
  char32_t c = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    if ((b & 0xC0) != 0x80) return char32_t(-1);
    c = (c << 6) | (b & 0x3F);
  }
  constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return char32_t(-1);
  return c;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void AppendUtf8AsWindows1251(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = Utf8SequenceLength(lead);
    const char32_t c = DecodeUtf8(text.substr(i), length);
    // The tag characters U+E0000..U+E007F show nothing and are left out,
    // as the C library's converter, which wrote the earlier files, does.
    if (c < 0xE0000 || c > 0xE007F) {
      const unsigned char byte = c == char32_t(-1) ? 0 : ByteOf(c);
      out += byte != 0 ? static_cast<char>(byte) : '?';
    }
    if (length > text.size() - i) length = text.size() - i;
    i += length;
  }
}

void AppendWindows1251AsUtf8(std::string_view bytes, std::string& out) {
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    if (byte < 0x80) {
      out += b;
    } else if (const char32_t c = kUpperHalf[byte - 0x80]; c != 0) {
      AppendUtf8(c, out);
    } else {
      out += '?';
    }
  }
}

}  // namespace furnace
