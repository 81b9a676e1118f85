#pragma once
// The cheapest run that reports: section 1 with D = 2, K = 1, T = 0,05 gives
// exactly kSmallRunLines (decimal comma); every other section has no points.

#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"

namespace furnace {

inline const std::vector<std::string> kSmallRunLines = {
    "Секция 1. Источник=-4,19179700036613.включился=-37,2395539570577",
    "Секция 1. Источник=-1,19884899114628.включился=-37,3995539570577",
    "Секция 1. Источник=-0,364816554950657.включился=-37,5595539570577",
};

inline FieldTextTable SmallRun() {
  FieldTextTable t;
  for (int n = 1; n <= kSectionCount; ++n) t.SetSectionText(n, SectionField::PointCount, "0");
  t.SetGlobalText(GlobalField::ModeCount, "1");
  t.SetSectionText(1, SectionField::PointCount, "2");
  t.SetSectionText(1, SectionField::SetTemperature, "0,05");
  return t;
}

}  // namespace furnace
