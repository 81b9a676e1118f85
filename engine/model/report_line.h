#pragma once
// The text of one line of the results list.

#include <string>

namespace furnace {

// The prefix of section N ("Секция 1. Источник=" for section 1,
// "Секция N.источник=" for the others), the general number text of
// `report_source`, ".включился=" and that of `report_time`.
// Example: (2, 0.5, -37.5, ',') -> "Секция 2.источник=0,5.включился=-37,5".
std::string FormatReportLine(int section, double report_source, double report_time,
                             char decimal_separator);

}  // namespace furnace
