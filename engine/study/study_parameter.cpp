/*
 * Turns the texts that describe a parameter study into a parameter and its values, and puts one
 * value into a table of field texts. The name and the values are read independently, so nothing
 * here checks that a value suits the chosen field. List items pass through as written, while a
 * range is computed in integers scaled to a common number of decimals, which keeps its steps
 * exact. Refusals come back as an empty optional or, for values, as the string alternative of the
 * variant.
 */
#include "engine/study/study_parameter.h"

#include <algorithm>
#include <cstdint>

namespace furnace {

namespace {

// A decimal number as an integer count of 10^-decimals.
struct Decimal {
  std::int64_t units = 0;
  int decimals = 0;
};

// Digits with at most one separator and an optional sign; at most 18 digits
// so that every scaled value below fits 64 bits.
std::optional<Decimal> ParseDecimal(std::string_view text, char separator, bool sign_allowed) {
  // "-0,25" gives units -25 with 2 decimals. Either side of the separator may be empty, so "4,"
  // and ",5" both parse.
  Decimal d;
  bool negative = false;
  std::size_t i = 0;
  if (sign_allowed && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int digits = 0;
  bool after_separator = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == separator && !after_separator) {
      after_separator = true;
    } else if (c >= '0' && c <= '9') {
      // Leading zeros use up the limit too, because digits are counted, not the size of the value.
      if (++digits > 18) return std::nullopt;
      d.units = d.units * 10 + (c - '0');
      if (after_separator) ++d.decimals;
    } else {
      return std::nullopt;
    }
  }
  // Refuses an empty text, a lone sign and a lone separator, which all get through the loop.
  if (digits == 0) return std::nullopt;
  if (negative) d.units = -d.units;
  return d;
}

// Rescales to more decimals: 5 with one decimal becomes 50 with two. The bound is tested before
// each multiplication because signed overflow is undefined.
std::optional<std::int64_t> Scaled(const Decimal& d, int decimals) {
  std::int64_t v = d.units;
  for (int k = d.decimals; k < decimals; ++k) {
    if (v > INT64_MAX / 10 || v < INT64_MIN / 10) return std::nullopt;
    v *= 10;
  }
  return v;
}

std::string DecimalText(std::int64_t units, int decimals, char separator) {
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  if (decimals > 0) {
    // Padding leaves a digit in front of the separator: 5 units with two decimals become "005",
    // then "0,05".
    if (static_cast<int>(digits.size()) <= decimals)
      digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, separator);
  }
  return negative ? "-" + digits : digits;
}

std::variant<std::vector<std::string>, std::string> Range(std::string_view list, char separator) {
  const std::size_t a = list.find(':'), b = list.find(':', a + 1);
  const char* const refused = "a range is FROM:TO:STEP, decimal numbers with STEP above zero";
  if (b == std::string_view::npos || list.find(':', b + 1) != std::string_view::npos) return refused;
  const auto from = ParseDecimal(list.substr(0, a), separator, true);
  const auto to = ParseDecimal(list.substr(a + 1, b - a - 1), separator, true);
  const auto step = ParseDecimal(list.substr(b + 1), separator, false);
  if (!from || !to || !step) return refused;
  // With "," as separator, 0,1:1:0,25 needs two decimals, so it runs as 10, 100 and 25 and yields
  // 0,10, 0,35, 0,60 and 0,85.
  const int decimals = std::max({from->decimals, to->decimals, step->decimals});
  const auto f = Scaled(*from, decimals), t = Scaled(*to, decimals), s = Scaled(*step, decimals);
  // STEP is parsed without a sign, so the last test catches zero, which would otherwise divide by
  // zero below.
  if (!f || !t || !s || *s <= 0) return refused;
  // |t - f| fits 64 bits unsigned: both are below 10^18 in magnitude.
  const std::uint64_t span = *t >= *f ? static_cast<std::uint64_t>(*t - *f)
                                      : static_cast<std::uint64_t>(*f - *t);
  // Integer division drops an incomplete last step: 10:1:4 has span 9, and 9 / 4 + 1 = 3 values,
  // ending at 2.
  const std::uint64_t count = span / static_cast<std::uint64_t>(*s) + 1;
  // Checked before the reserve, so a tiny STEP over a wide span is refused without allocating for
  // it.
  if (count > kMaxStudyVariants)
    return "a study takes at most " + std::to_string(kMaxStudyVariants) + " values";
  std::vector<std::string> values;
  values.reserve(count);
  const std::int64_t direction = *t >= *f ? 1 : -1;
  for (std::uint64_t i = 0; i < count; ++i)
    values.push_back(DecimalText(*f + direction * static_cast<std::int64_t>(i) * *s, decimals, separator));
  return values;
}

}  // namespace

std::string StudyParameter::Name() const {
  if (global) {
    switch (global_field) {
      case GlobalField::TimeStep: return "S";
      case GlobalField::ModeCount: return "K";
      case GlobalField::Conductivity: return "A";
    }
  }
  const char* letter = section_field == SectionField::PointCount      ? "D"
                       : section_field == SectionField::SegmentLength ? "L"
                                                                      : "T";
  return section == 0 ? letter : letter + std::to_string(section);
}

FieldTextTable StudyParameter::Apply(const FieldTextTable& base, const std::string& text) const {
  // Works on a copy, so the same base can serve every variant.
  FieldTextTable texts = base;
  if (global) {
    texts.SetGlobalText(global_field, text);
  } else if (section != 0) {
    texts.SetSectionText(section, section_field, text);
  } else {
    for (int n = 1; n <= kSectionCount; ++n) texts.SetSectionText(n, section_field, text);
  }
  return texts;
}

std::optional<StudyParameter> ParseStudyParameter(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // `global` starts out true, so S, K and A need to set only their field, while D, L and T must
  // clear it.
  StudyParameter p;
  const std::string_view rest = name.substr(1);
  switch (name[0]) {
    case 'S': p.global_field = GlobalField::TimeStep; break;
    case 'K': p.global_field = GlobalField::ModeCount; break;
    case 'A': p.global_field = GlobalField::Conductivity; break;
    case 'D': p.global = false; p.section_field = SectionField::PointCount; break;
    case 'L': p.global = false; p.section_field = SectionField::SegmentLength; break;
    case 'T': p.global = false; p.section_field = SectionField::SetTemperature; break;
    default: return std::nullopt;
  }
  if (p.global) return rest.empty() ? std::optional(p) : std::nullopt;
  if (rest.empty()) return p;
  // Refusing a leading zero gives each section one spelling ("D5", not "D05"), the one Name()
  // writes. Two digits at most also keep n below 100.
  if (rest.size() > 2 || rest[0] == '0') return std::nullopt;
  int n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kSectionCount) return std::nullopt;
  p.section = n;
  return p;
}

std::variant<std::vector<std::string>, std::string> ParseStudyValues(std::string_view list,
                                                                     char decimal_separator) {
  if (list.find(':') != std::string_view::npos) return Range(list, decimal_separator);
  // One ";" anywhere makes every "," part of an item: "0,1;0,25" gives two items, "0,1,0,25" gives
  // four.
  const char split = list.find(';') != std::string_view::npos ? ';' : ',';
  std::vector<std::string> values;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = list.find(split, begin);
    // Without a further separator, end is npos and the huge length is clamped to the rest of the
    // text. After a trailing separator, begin equals the size, which substr accepts and answers
    // with an empty item.
    const std::string_view item = list.substr(begin, end - begin);
    // A single trailing ";" ends a one-value list ("0,1;").
    if (item.empty() && !(end == std::string_view::npos && split == ';' && !values.empty()))
      return "the list of values has an empty item";
    // An empty item gets this far only as the accepted end of a ";" list; "4,8," and a lone ";"
    // have been refused above.
    if (!item.empty()) values.emplace_back(item);
    if (values.size() > kMaxStudyVariants)
      return "a study takes at most " + std::to_string(kMaxStudyVariants) + " values";
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return values;
}

}  // namespace furnace
