/*
 * Reduces a locale's decimal symbol to one char, using a point when the symbol is not a single
 * ASCII character.
 */
#include "ui/decimal_separator.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace furnace {

char DecimalSeparatorOf(const QLocale& locale) {
  const QString symbol = locale.decimalPoint();
  if (symbol.size() == 1 && symbol.at(0).unicode() > 0 && symbol.at(0).unicode() < 0x80)
    return static_cast<char>(symbol.at(0).unicode());
  return '.';
}

char SystemDecimalSeparator() { return DecimalSeparatorOf(QLocale::system()); }

char CurrentDecimalSeparator() {
  // The first variable that is not empty decides: LC_ALL=de_DE gives ',' even when LANG=en_US.
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const QString name = qEnvironmentVariable(variable);
    if (!name.isEmpty()) return DecimalSeparatorOf(QLocale(name));
  }
  return DecimalSeparatorOf(QLocale::c());
}

}  // namespace furnace
