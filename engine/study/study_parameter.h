#pragma once
// What a parameter study varies: one constant (S, K or A, or D, L or T of
// one section or of every section) and the texts it takes, one per variant.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/model/field_texts.h"

namespace furnace {

struct StudyParameter {
  // True for S, K, A; false for D, L, T.
  bool global = true;
  GlobalField global_field = GlobalField::ModeCount;
  SectionField section_field = SectionField::PointCount;
  // For D, L, T: the section 1..kSectionCount, or 0 for every section.
  int section = 0;

  // The name as written: "K", "D5", "T".
  std::string Name() const;
  // The texts of `base` with the studied field (or fields) set to `text`,
  // verbatim.
  FieldTextTable Apply(const FieldTextTable& base, const std::string& text) const;
};

// Reads a name: "S", "K", "A", or "D", "L", "T" followed by nothing (every
// section) or a section number 1..42. Returns nothing for any other text.
// Examples: "K" -> K; "D5" -> D of section 5; "T" -> T zad of every section;
// "D0", "D43", "k" -> nothing.
std::optional<StudyParameter> ParseStudyParameter(std::string_view name);

// The most variants a study takes.
inline constexpr std::size_t kMaxStudyVariants = 10'000'000;

// Reads the values of a study, one text per variant, each put verbatim into
// the field: either a list, split at ";" when the text holds one and at ","
// otherwise (so with "," as decimal separator a list of decimals is written
// "0,1;0,25", and one decimal alone "0,1;"), or a range FROM:TO:STEP of
// decimal numbers (digits with at most one `decimal_separator`, FROM and TO
// with an optional sign, STEP above zero) running from FROM towards TO,
// TO included when reached, each written with as many decimals as the most
// that FROM, TO and STEP have. Returns the texts, or why the list is refused
// (an empty item, a bad range, more than kMaxStudyVariants values).
// Examples: "4,8,16" -> {"4", "8", "16"}; "4:20:8" -> {"4", "12", "20"};
// "10:1:4" -> {"10", "6", "2"}; with ",": "0,1:0,3:0,1" -> {"0,1", "0,2", "0,3"};
// "5;x" -> {"5", "x"} (a text that does not parse is the variant's error).
std::variant<std::vector<std::string>, std::string> ParseStudyValues(std::string_view list,
                                                                     char decimal_separator);

}  // namespace furnace
