#pragma once
// The texts the constants windows start with: S "100", K "4", A "0,2"; every
// L "10", every T zad "0,3", and each section's own D.

#include <string>

#include "engine/model/field_texts.h"

namespace furnace {

std::string DefaultGlobalText(GlobalField field);
// `section` in 1..kSectionCount.
std::string DefaultSectionText(int section, SectionField field);

}  // namespace furnace
