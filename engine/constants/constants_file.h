#pragma once
// Constants files: UTF-8 text, one NAME=TEXT per line, NAME one of S, K, A,
// D1..D42, L1..L42, T1..T42. TEXT is everything after the first "=" up to the
// line end (a CR before the LF is dropped), kept verbatim, even empty. Empty
// lines and lines starting with "#" are ignored. A UTF-8 byte-order mark at
// the very start of the file is not part of the first line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/model/field_texts.h"

namespace furnace {

// One field named by a constants file.
struct ConstantsAssignment {
  bool global = false;
  GlobalField global_field = GlobalField::TimeStep;
  int section = 0;  // 1..kSectionCount when !global
  SectionField section_field = SectionField::PointCount;
  std::string text;
};

// A refused line: its 1-based number and what is wrong with it.
struct ConstantsFileError {
  std::int64_t line = 0;
  std::string reason;
  // The same for a program that words it in another language: which
  // fault, and for UnknownName the name as `reason` shows it (escaped).
  enum class Fault { NoEquals, UnknownName };
  Fault fault = Fault::NoEquals;
  std::string name;
};

// Reads the assignments of a constants file: one per field named, with the
// text of its last line, in the order the fields are first named. Returns the
// first bad line instead when a line has no "=" or an unknown NAME; the
// reason quotes the NAME with its control characters escaped, and only its
// first 40 bytes when it is longer ("unknown field name 'Dx\\x1b[0m'").
// Example: "K=0\r\nT1= 0,5\nK=2\n" -> {K: "2"}, {T1: " 0,5"}.
std::variant<std::vector<ConstantsAssignment>, ConstantsFileError> ParseConstantsFile(
    std::string_view content);

// Writes the assignments into `table`, later ones over earlier ones.
void ApplyConstants(const std::vector<ConstantsAssignment>& assignments, FieldTextTable& table);

// The field named NAME ("S", "D12", ...), if there is one.
std::optional<ConstantsAssignment> FieldNamed(std::string_view name);

}  // namespace furnace
