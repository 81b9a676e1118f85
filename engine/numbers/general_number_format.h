#pragma once
// The general number format of report lines: 15 significant digits.

#include <string>

namespace furnace {

// Formats a finite double. Zero of either sign gives "0". Otherwise the
// magnitude is expanded to 18 significant digits (rounded to nearest, ties to
// even), then cut to 15 by its sixteenth digit (5 or more rounds up, with
// carry) and stripped of trailing zeros, giving 0.d1...dm * 10^E. Plain form
// for -3 <= E <= 15, scientific form "d1,d2...dmE-7" otherwise; no plus sign,
// no grouping. Examples with ",": 1234.5 -> "1234,5", 0.00001 -> "1E-5",
// 1e15 -> "1E15", 999999999999999.9 -> "1E15", 2.0/3 -> "0,666666666666667".
std::string FormatGeneralNumber(double value, char decimal_separator);

}  // namespace furnace
