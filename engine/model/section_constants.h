#pragma once
// The run's inputs, parsed from the field texts.

#include <array>
#include <cstdint>

#include "engine/model/field_texts.h"

namespace furnace {

// Parsed once at the start of every run; the same for all its sections.
struct GlobalConstants {
  std::int32_t TimeStep = 0;   // S
  std::int32_t ModeCount = 0;  // K; 0 or less gives no terms
  double Conductivity = 0.0;   // A
};

// The inputs of one section.
struct SectionConstants {
  std::int32_t PointCount = 0;  // D; 0 or less gives a section without points
  double SegmentLength = 0.0;   // L, metres
  double SetTemperature = 0.0;  // T zad
};

// Entry N - 1 holds section N's constants, filled just before section N runs.
using SectionTable = std::array<SectionConstants, kSectionCount>;

}  // namespace furnace
