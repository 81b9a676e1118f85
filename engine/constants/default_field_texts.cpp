/*
 * Answers every default from constants: only a section's point count depends on its number,
 * through a table, while the other fields have one fixed text each.
 */
#include "engine/constants/default_field_texts.h"

#include <array>

namespace furnace {
namespace {

// Entry 0 belongs to section 1. A list shorter than kSectionCount would still compile, with null
// pointers for the missing entries.
constexpr std::array<const char*, kSectionCount> kDefaultPointCounts = {
    "5", "8", "7", "5", "7", "5", "7",  // sections 1..7
    "4", "7", "4", "5", "7", "4", "7",  // 8..14
    "7", "4", "7", "5", "7", "4", "7",  // 15..21
    "7", "4", "7", "7", "5", "6", "5",  // 22..28
    "6", "5", "6", "6", "5", "6", "5",  // 29..35
    "6", "5", "6", "6", "5", "6", "5",  // 36..42
};

}  // namespace

std::string DefaultGlobalText(GlobalField field) {
  switch (field) {
    case GlobalField::TimeStep:
      return "100";
    case GlobalField::ModeCount:
      return "4";
    case GlobalField::Conductivity:
      return "0,2";
  }
  return {};
}

std::string DefaultSectionText(int section, SectionField field) {
  switch (field) {
    case SectionField::PointCount:
      // Section 0 wraps to a huge index, so at() throws std::out_of_range.
      return kDefaultPointCounts.at(static_cast<std::size_t>(section - 1));
    case SectionField::SegmentLength:
      return "10";
    case SectionField::SetTemperature:
      return "0,3";
  }
  return {};
}

}  // namespace furnace
