/*
 * Joins fixed labels and two numbers into one results line, both numbers using the caller's
 * decimal separator.
 */
#include "engine/model/report_line.h"

#include "engine/numbers/general_number_format.h"

namespace furnace {

std::string FormatReportLine(int section, double report_source, double report_time,
                             char decimal_separator) {
  // The prefixes differ in more than the number, so section 1 needs its own text.
  std::string line = section == 1 ? "Секция 1. Источник="
                                  : "Секция " + std::to_string(section) + ".источник=";
  line += FormatGeneralNumber(report_source, decimal_separator);
  line += ".включился=";
  line += FormatGeneralNumber(report_time, decimal_separator);
  return line;
}

}  // namespace furnace
