#pragma once
// The user's decimal symbol, read from the locale environment variables as a
// desktop session reads them: LC_ALL, then LC_NUMERIC, then LANG.

#include <string_view>

class QLocale;

namespace furnace {

// The locale's decimal symbol when it is one ASCII character, else ".".
char DecimalSeparatorOf(const QLocale& locale);

// The decimal separator of a locale name such as "ru_RU.UTF-8" (","),
// "en_US.UTF-8" ("."), "C" or "POSIX" ("."). Unknown names give ".".
char DecimalSeparatorOfLocale(std::string_view locale_name);

// DecimalSeparatorOfLocale of the first non-empty of LC_ALL, LC_NUMERIC, LANG.
char DecimalSeparatorFromEnvironment();

}  // namespace furnace
