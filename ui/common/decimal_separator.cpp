/*
 * Reduces the decimal symbol to one char, taken either from Qt's system locale or from the
 * environment.
 */
#include "ui/common/decimal_separator.h"

#include <QLocale>

#include "regional/locale_decimal_separator.h"

namespace furnace {

char SystemDecimalSeparator() {
  return DecimalSeparatorOfPoint(QLocale::system().decimalPoint().toStdString());
}

char CurrentDecimalSeparator() { return DecimalSeparatorFromEnvironment(); }

}  // namespace furnace
