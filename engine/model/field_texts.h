#pragma once
// How the run reads the constants texts: the user interface (or the batch
// tool) provides the current text of each field.

#include <string>

namespace furnace {

inline constexpr int kSectionCount = 42;

// The three global fields: S (time step), K (mode count), A (conductivity).
enum class GlobalField { TimeStep, ModeCount, Conductivity };

// The three fields of one section: D (points), L (length), T zad (set
// temperature).
enum class SectionField { PointCount, SegmentLength, SetTemperature };

// Every global field, and every field of one section, for loops over all 129.
inline constexpr GlobalField kGlobalFields[] = {GlobalField::TimeStep, GlobalField::ModeCount,
                                                GlobalField::Conductivity};
inline constexpr SectionField kSectionFields[] = {
    SectionField::PointCount, SectionField::SegmentLength, SectionField::SetTemperature};

class FieldTexts {
 public:
  virtual ~FieldTexts() = default;
  // The whole current text of a global field, UTF-8.
  virtual std::string GlobalText(GlobalField field) const = 0;
  // The whole current text of section `section`'s field (1..kSectionCount).
  virtual std::string SectionText(int section, SectionField field) const = 0;
};

}  // namespace furnace
