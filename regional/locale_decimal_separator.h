#pragma once
// The user's decimal symbol, read from the locale environment variables as a
// desktop session reads them: LC_ALL, then LC_NUMERIC, then LANG. The locale
// data is a table made from Qt's (decimal_point_table.h), so the answer is
// the desktop toolkit's for the same name, without the toolkit and without
// the C library's locales being installed.

#include <string>
#include <string_view>

namespace furnace {

// The decimal point (UTF-8) that QLocale(locale_name).decimalPoint() gives:
// "," for "ru_RU.UTF-8", "." for "en_US.UTF-8", "C", "POSIX" and names that
// are no locale, "\u066B" for "ps_AF.UTF-8".
std::string DecimalPointOfLocale(std::string_view locale_name);

// The decimal separator of a decimal point (UTF-8): the point when it is one
// ASCII character, else "." ("\u066B" gives ".").
char DecimalSeparatorOfPoint(std::string_view decimal_point);

// DecimalSeparatorOfPoint(DecimalPointOfLocale(locale_name)).
char DecimalSeparatorOfLocale(std::string_view locale_name);

// DecimalSeparatorOfLocale of the first non-empty of LC_ALL, LC_NUMERIC, LANG
// ("." when all are empty).
char DecimalSeparatorFromEnvironment();

}  // namespace furnace
