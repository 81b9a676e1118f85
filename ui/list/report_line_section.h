#pragma once
// Which section a line of the results list belongs to.

#include <optional>

class QString;

// The section number N of a report line, read from its prefix "Секция N."
// (both "Секция 1. Источник=" and "Секция N.источник=" begin so); nullopt
// for any other text or an N outside 1..42.
// Examples: "Секция 12.источник=0,5.включился=-37" -> 12,
// "Секция 1. Источник=..." -> 1, "Секция 43.источник=1" -> nullopt.
std::optional<int> SectionOfReportLine(const QString& line);
