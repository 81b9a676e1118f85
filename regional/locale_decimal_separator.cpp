#include "regional/locale_decimal_separator.h"

#include <QLocale>
#include <QString>

#include <cstdlib>

namespace furnace {

char DecimalSeparatorOf(const QLocale& locale) {
  const QString symbol = locale.decimalPoint();
  if (symbol.size() == 1 && symbol.at(0).unicode() > 0 && symbol.at(0).unicode() < 0x80)
    return static_cast<char>(symbol.at(0).unicode());
  return '.';
}

// The locale data is Qt's, as for the desktop program, so both read the same
// separator from the same settings.
char DecimalSeparatorOfLocale(std::string_view name) {
  return DecimalSeparatorOf(
      QLocale(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))));
}

char DecimalSeparatorFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return DecimalSeparatorOfLocale(value);
  }
  return '.';
}

}  // namespace furnace
