#pragma once
// The drawn width of a results line in a given font, cheap enough to measure
// every line of a run of millions: the sum of the advances of its
// characters, looked up in a table made once for the font. Reading the
// table is safe from any thread.

#include <array>
#include <string_view>

class QFont;

class LineWidthMeter {
 public:
  explicit LineWidthMeter(const QFont& font);

  // The width in pixels of `utf8` drawn on one line, rounded up, plus one
  // pixel: at least the width the font draws (kerning only narrows these
  // texts). A character outside Latin-1 and Cyrillic counts as the widest
  // character of the font. Example: "" -> 1.
  int Width(std::string_view utf8) const;

 private:
  // Advances of U+0000..U+04FF (Latin-1 and Cyrillic).
  std::array<double, 0x500> advance_{};
  double widest_ = 0;
};
