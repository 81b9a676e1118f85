/*
 * Builds the whole constants file in one string from the texts it is given. FormatConstantsFile
 * takes each field's name from ConstantsFieldName and hands it with the text to AppendLine; the
 * first refusal ends the work, and the partly built string is dropped.
 */
#include "engine/constants/constants_file_writer.h"

namespace furnace {
namespace {

constexpr const char* kHeader = "# furnace constants: NAME=TEXT, the text verbatim to the line end\n";

// Appends NAME=TEXT and its line end; false when the text holds an LF.
bool AppendLine(const std::string& name, const std::string& text, std::string& out) {
  // Tested before anything is appended, so a refused text leaves `out` as it was.
  if (text.find('\n') != std::string::npos) return false;
  out += name;
  out += '=';
  out += text;
  // The text "5\r" is written as "5\r\r\n": with one CR dropped before the LF, "5\r" is left.
  if (!text.empty() && text.back() == '\r') out += '\r';
  out += '\n';
  return true;
}

}  // namespace

std::string ConstantsFieldName(GlobalField field) {
  switch (field) {
    case GlobalField::TimeStep:
      return "S";
    case GlobalField::ModeCount:
      return "K";
    case GlobalField::Conductivity:
      return "A";
  }
  return {};
}

std::string ConstantsFieldName(int section, SectionField field) {
  const char* letter = field == SectionField::PointCount      ? "D"
                       : field == SectionField::SegmentLength ? "L"
                                                              : "T";
  // Section 20 with SegmentLength gives "L20"; a field that is neither of the two tested gets "T".
  return letter + std::to_string(section);
}

std::variant<std::string, UnwritableText> FormatConstantsFile(const FieldTexts& texts) {
  std::string out = kHeader;
  const auto refuse = [](std::string name) {
    return UnwritableText{std::move(name), "the text holds a line break"};
  };
  for (GlobalField field : kGlobalFields) {
    const std::string name = ConstantsFieldName(field);
    if (!AppendLine(name, texts.GlobalText(field), out)) return refuse(name);
  }
  for (int section = 1; section <= kSectionCount; ++section) {
    for (SectionField field : kSectionFields) {
      const std::string name = ConstantsFieldName(section, field);
      if (!AppendLine(name, texts.SectionText(section, field), out)) return refuse(name);
    }
  }
  return out;
}

}  // namespace furnace
