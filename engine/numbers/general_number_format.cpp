#include "engine/numbers/general_number_format.h"

#include <charconv>
#include <cmath>

namespace furnace {
namespace {

constexpr int kExpansionDigits = 18;
constexpr int kShownDigits = 15;

struct DecimalDigits {
  std::string digits;  // d1..dm, d1 not zero, no trailing zeros
  int exponent = 0;    // the magnitude is 0.d1...dm * 10^exponent
};

// The magnitude's decimal digits, 18 rounded to 15 as described above.
DecimalDigits SignificantDigits(double magnitude) {
  // to_chars expands the exact binary value, rounding to nearest with ties to
  // even, so 17 digits after the point give the 18-digit expansion. Unlike
  // printf it never looks at the C library's locale: under a locale whose
  // decimal point is several bytes the layout below still holds.
  char buffer[64];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                 std::chars_format::scientific, kExpansionDigits - 1);
  // buffer: d.ddddddddddddddddde[+-]x
  std::string expansion;
  expansion += buffer[0];
  expansion.append(buffer + 2, kExpansionDigits - 1);
  int printed_exponent = 0;
  const char* exponent = buffer + 2 + (kExpansionDigits - 1) + 1;
  if (*exponent == '+') ++exponent;
  std::from_chars(exponent, end.ptr, printed_exponent);

  DecimalDigits result;
  result.exponent = printed_exponent + 1;
  std::string digits = expansion.substr(0, kShownDigits);
  if (expansion[kShownDigits] >= '5') {
    int i = kShownDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.assign(1, '1');
      ++result.exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  result.digits = digits;
  return result;
}

}  // namespace

std::string FormatGeneralNumber(double value, char decimal_separator) {
  if (value == 0.0) return "0";
  const DecimalDigits d = SignificantDigits(std::fabs(value));
  const int m = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string text;
  if (std::signbit(value)) text += '-';
  if (e > 15 || e < -3) {
    text += d.digits[0];
    if (m > 1) {
      text += decimal_separator;
      text.append(d.digits, 1, std::string::npos);
    }
    text += 'E';
    text += std::to_string(e - 1);
  } else if (e >= 1) {
    if (m <= e) {
      text += d.digits;
      text.append(static_cast<std::size_t>(e - m), '0');
    } else {
      text.append(d.digits, 0, static_cast<std::size_t>(e));
      text += decimal_separator;
      text.append(d.digits, static_cast<std::size_t>(e), std::string::npos);
    }
  } else {
    text += '0';
    text += decimal_separator;
    text.append(static_cast<std::size_t>(-e), '0');
    text += d.digits;
  }
  return text;
}

}  // namespace furnace
