#pragma once
// Texts typed into the constants fields, turned into numbers.
//
// Texts are UTF-8. Only the ASCII characters named below count; any other
// character (every byte of a non-ASCII character) makes a text invalid. A
// message quotes the text exactly as passed in.

#include <cstdint>
#include <string_view>

#include "engine/numbers/x87.h"

namespace furnace {

// Parses a 32-bit signed integer: leading spaces (U+0020 only), one optional
// sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X". Nothing may follow the digits, not even a space. Decimal values
// lie in -2147483648..2147483647; hexadecimal values up to FFFFFFFF are read
// as two's complement and a "-" negates them with wrap-around.
// Throws RunFailure "''%s'' is not a valid integer value" otherwise.
// Examples: "  42" -> 42, "$1F" -> 31, "-x10" -> -16, "42 " -> error.
std::int32_t ParseIntegerText(std::string_view text);

// Parses a floating value to 80 bits: leading spaces, one optional sign,
// digits, optionally `decimal_separator` and more digits (at least one digit
// or the separator), optionally "E"/"e", a sign and exponent digits (read
// while the exponent is below 500), then trailing spaces and the end.
// The digits are accumulated as value * 10 + digit and scaled by the power
// of ten (exponent - fraction digits, see ScaleByPowerOfTen), negated for
// "-" (so "-0" is -0). Any number of digits follows the same rules: the
// fraction digits are counted in 64 bits.
// Throws RunFailure "'%s' is not a valid floating point value" when the text
// does not match or the value overflows the 80-bit range. Runs quiet: it
// leaves no floating-point flag behind.
// Examples with ",": "0,3" -> 0.3 (80-bit), "," -> 0, "1E" -> 1,
// "1E5000" -> error (a digit is left over), "1.5" -> error.
Extended ParseFloatText(std::string_view text, char decimal_separator);

}  // namespace furnace
