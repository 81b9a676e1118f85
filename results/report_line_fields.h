#pragma once
// The numbers of one line of the results list, read back from its text.

#include <optional>
#include <string_view>

namespace furnace {

struct ReportLineFields {
  int section = 0;     // 1..42
  double source = 0;   // the "источник" value
  double time = 0;     // the "включился" value
};

// Reads a report line: the prefix "Секция 1. Источник=" or "Секция N.источник="
// (N from 1 to 42), the source number, ".включился=" and the time number.
// A number is an optional "-", digits, optionally one decimal separator and
// digits, optionally "E", an optional "-" and digits; any single character
// that is not a digit, "+", "-", "E" or "e" is taken as the separator, so
// lines formatted with "," and with "." both read. The values are the
// doubles nearest to the texts (the numbers as the list shows them, to 15
// digits). Any other text gives nullopt.
// Example: "Секция 2.источник=0,5.включился=-3,75E-5" -> {2, 0.5, -3.75e-5}.
std::optional<ReportLineFields> ParseReportLine(std::string_view line);

// Reads the general number text of a report ("-1,5E-7", "12", "0.25") with
// the rules above; nullopt for anything else.
std::optional<double> ParseReportNumber(std::string_view text);

// The section of a report line, read from its prefix alone; 0 for a text that
// does not begin with a report prefix of a section 1..42.
int SectionOfLine(std::string_view line);

}  // namespace furnace
