/*
 * Adds up per-character advances that the constructor reads from the font once, so that measuring
 * a line comes down to decoding UTF-8 and looking up a table.
 */
#include "ui/list/line_width_meter.h"

#include <QChar>
#include <QFont>
#include <QFontMetricsF>

#include <cmath>
#include <limits>

LineWidthMeter::LineWidthMeter(const QFont& font) {
  const QFontMetricsF metrics(font);
  widest_ = metrics.maxWidth();
  for (std::size_t c = 0; c < advance_.size(); ++c) {
    advance_[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
    if (advance_[c] > widest_) widest_ = advance_[c];
  }
}

int LineWidthMeter::Width(std::string_view utf8) const {
  double width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t c = lead;
    std::size_t length = 1;
    // Bytes D0 A1 give 0x10 << 6 | 0x21 = 0x421, inside the table. A lead byte at the very end of
    // the text counts as one character by its own value.
    if (lead >= 0xC0 && lead < 0xE0 && i + 1 < utf8.size()) {
      c = (char32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0) {
      c = std::numeric_limits<char32_t>::max();  // beyond the table
      length = lead < 0xF0 ? 3 : 4;
    }
    width += c < advance_.size() ? advance_[c] : widest_;
    i += length;
  }
  const double rounded = std::ceil(width) + 1;
  // Converting a double beyond the range of int is undefined, hence the cap.
  return rounded < std::numeric_limits<int>::max() ? static_cast<int>(rounded)
                                                   : std::numeric_limits<int>::max();
}
