// The built-in Windows-1251 code page against the C library's converter:
// the same bytes for every character, for malformed UTF-8 of every short
// shape, and back to UTF-8 for every byte.

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>
#include <string_view>

#include "report_file/windows_1251.h"

namespace furnace {
namespace {

// The C library's conversion, an unconvertible character stepped over as
// the lead byte announces and written as one "?".
std::string LibraryWindows1251(std::string_view text) {
  static const iconv_t cd = iconv_open("CP1251", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(text.size() + 1, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dest = out.data();
  std::size_t dest_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dest, &dest_left) != static_cast<std::size_t>(-1)) break;
    const auto lead = static_cast<unsigned char>(*in);
    std::size_t skip = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xC0 && lead <= 0xDF                                  ? 2
                                                                                        : 1;
    if (skip > in_left) skip = in_left;
    in += skip, in_left -= skip;
    *dest++ = '?', --dest_left;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  out.resize(static_cast<std::size_t>(dest - out.data()));
  return out;
}

std::string BuiltInWindows1251(std::string_view text) {
  std::string out = "<";  // appended after what is there
  AppendUtf8AsWindows1251(text, out);
  return out.substr(1);
}

std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Every character up to U+10FFFF (surrogates written as three bytes too),
// alone and between two letters the code page has.
TEST(Windows1251, EveryCharacterAsTheLibraryConvertsIt) {
  int mapped = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const std::string alone = Utf8Of(c);
    const std::string built_in = BuiltInWindows1251(alone);
    ASSERT_EQ(built_in, LibraryWindows1251(alone)) << "U+" << std::hex << static_cast<unsigned>(c);
    if ((built_in != "?" || c == U'?') && !built_in.empty()) ++mapped;
    if (c >= 0x80 && c < 0x3000) {
      const std::string between = "Ж" + alone + "z";
      ASSERT_EQ(BuiltInWindows1251(between), LibraryWindows1251(between))
          << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(mapped, 128 + 127);  // ASCII and every upper byte but 0x98
}

// Every two bytes, and every three from a lead of three or four bytes,
// followed by a letter and at the end of the text: stray and missing
// continuation bytes, over-long forms, cut sequences.
TEST(Windows1251, MalformedSequencesAsTheLibraryStepsOverThem) {
  for (int a = 0x80; a < 0x100; ++a)
    for (int b = 0; b < 0x100; ++b) {
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      for (const std::string& text : {pair, pair + "Я"})
        ASSERT_EQ(BuiltInWindows1251(text), LibraryWindows1251(text)) << std::hex << a << " " << b;
    }
  for (int a = 0xE0; a < 0xF8; ++a)
    for (int b = 0x80; b < 0xC0; ++b)
      for (int c = 0; c < 0x100; ++c) {
        const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        for (const std::string& text : {three, three + "d"})
          ASSERT_EQ(BuiltInWindows1251(text), LibraryWindows1251(text))
              << std::hex << a << " " << b << " " << c;
      }
}

TEST(Windows1251, EveryByteBackToUtf8AsTheLibraryReadsIt) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0; byte < 0x100; ++byte) {
    char in_byte = static_cast<char>(byte);
    char buffer[8];
    char* in = &in_byte;
    char* out = buffer;
    std::size_t in_left = 1, out_left = sizeof buffer;
    const bool converted = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
    const std::string library = converted ? std::string(buffer, out) : "?";
    std::string built_in;
    AppendWindows1251AsUtf8(std::string_view(&in_byte, 1), built_in);
    EXPECT_EQ(built_in, library) << std::hex << byte;
    EXPECT_EQ(converted, byte != 0x98) << std::hex << byte;
    // Each defined byte comes back from its character.
    if (converted) {
      EXPECT_EQ(BuiltInWindows1251(built_in), std::string(1, in_byte)) << std::hex << byte;
    }
  }
  iconv_close(cd);
}

}  // namespace
}  // namespace furnace
