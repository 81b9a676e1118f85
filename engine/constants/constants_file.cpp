/*
 * Turns the bytes of a constants file into a list of assignments and lays such a list over a table
 * of texts. ParseConstantsFile walks the content as views, has FieldNamed decode each name, and
 * keeps one entry per field by means of an index table. The first bad line ends the parse with an
 * error instead of a partial list. The texts are not checked here: one that is no number goes into
 * the table as it stands.
 */
#include "engine/constants/constants_file.h"

#include <charconv>
#include <iterator>

#include "engine/constants/printable_text.h"

namespace furnace {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kShownNameBytes = 40;

// An unknown NAME as a refusal quotes it: escaped, and cut to its first
// kShownNameBytes bytes (at a character boundary) when it is longer.
std::string ShownName(std::string_view name) {
  if (name.size() <= kShownNameBytes) return PrintableText(name);
  // name[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut moves
  // back, so a character that straddles the limit is dropped whole: with a two-byte character at
  // bytes 39 and 40, the cut ends at 39.
  std::size_t cut = kShownNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return PrintableText(name.substr(0, cut)) + "...";
}

// The place of a field among the 129: the globals, then section by section.
std::size_t FieldIndex(const ConstantsAssignment& a) {
  constexpr std::size_t kGlobals = std::size(kGlobalFields), kPerSection = std::size(kSectionFields);
  if (a.global) return static_cast<std::size_t>(a.global_field);
  // With three globals and three fields a section, those of section 12 start at 3 + 11 * 3 = 36.
  // This relies on the enumerators counting from 0, or two fields would share a place.
  return kGlobals + static_cast<std::size_t>(a.section - 1) * kPerSection +
         static_cast<std::size_t>(a.section_field);
}

}  // namespace

std::optional<ConstantsAssignment> FieldNamed(std::string_view name) {
  ConstantsAssignment a;
  if (name == "S" || name == "K" || name == "A") {
    a.global = true;
    a.global_field = name == "S"   ? GlobalField::TimeStep
                     : name == "K" ? GlobalField::ModeCount
                                   : GlobalField::Conductivity;
    return a;
  }
  // A letter and one or two more characters: "D7" and "D42" fit, a bare "D" and "D100" do not.
  if (name.size() < 2 || name.size() > 3) return std::nullopt;
  switch (name[0]) {
    case 'D':
      a.section_field = SectionField::PointCount;
      break;
    case 'L':
      a.section_field = SectionField::SegmentLength;
      break;
    case 'T':
      a.section_field = SectionField::SetTemperature;
      break;
    default:
      return std::nullopt;
  }
  const std::string_view number = name.substr(1);
  // Without this, "D07" would be a second spelling of "D7".
  if (number[0] == '0') return std::nullopt;
  int section = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), section);
  // from_chars stops at the first character that is no digit, so "D4x" fails on end. It does
  // accept a minus sign: "D-1" gets past here and fails on the range below.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (section < 1 || section > kSectionCount) return std::nullopt;
  a.section = section;
  return a;
}

std::variant<std::vector<ConstantsAssignment>, ConstantsFileError> ParseConstantsFile(
    std::string_view content) {
  std::vector<ConstantsAssignment> result;
  // Where each field's assignment is in `result`: a field named again takes
  // the later text in place, so that a file of millions of lines holds at
  // most 129 texts besides its own bytes.
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::size_t> where(std::size(kGlobalFields) + kSectionCount * std::size(kSectionFields),
                                 kNone);
  if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    content.remove_prefix(kByteOrderMark.size());
  std::int64_t line_number = 0;
  while (!content.empty()) {
    // Counted before empty lines and comments are skipped, so the number in an error is the line's
    // place in the file.
    ++line_number;
    const std::size_t lf = content.find('\n');
    // On a last line without LF, lf is npos: substr takes the rest, and content becomes empty,
    // which ends the loop.
    std::string_view line = content.substr(0, lf);
    content = lf == std::string_view::npos ? std::string_view() : content.substr(lf + 1);
    // Must come before the test for an empty line, or a blank line ending in CR LF would be
    // refused for having no "=".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return ConstantsFileError{line_number, "expected NAME=TEXT",
                                ConstantsFileError::Fault::NoEquals, {}};
    std::optional<ConstantsAssignment> a = FieldNamed(line.substr(0, eq));
    if (!a) {
      const std::string name = ShownName(line.substr(0, eq));
      return ConstantsFileError{line_number, "unknown field name '" + name + "'",
                                ConstantsFileError::Fault::UnknownName, name};
    }
    // A reference, so that setting it below records the field's place. For K=0, T1=5, K=2, K gets
    // place 0 and T1 place 1, and the third line overwrites the text at 0.
    std::size_t& at = where[FieldIndex(*a)];
    if (at != kNone) {
      result[at].text.assign(line.substr(eq + 1));
      continue;
    }
    a->text = std::string(line.substr(eq + 1));
    // Taken before push_back, while the size is still the index that the new entry will get.
    at = result.size();
    result.push_back(std::move(*a));
  }
  return result;
}

void ApplyConstants(const std::vector<ConstantsAssignment>& assignments, FieldTextTable& table) {
  for (const ConstantsAssignment& a : assignments) {
    if (a.global)
      table.SetGlobalText(a.global_field, a.text);
    else
      table.SetSectionText(a.section, a.section_field, a.text);
  }
}

}  // namespace furnace
