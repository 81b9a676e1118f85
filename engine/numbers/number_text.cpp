/*
 * Turns typed text into a 32-bit integer or an 80-bit float by scanning once from left to right.
 * Both parsers take the sign first, build the magnitude without it and negate at the end. Any
 * mismatch or overflow leaves through the two raising helpers, which quote the whole text.
 */
#include "engine/numbers/number_text.h"

#include <cmath>
#include <string>

#include "engine/numbers/power_of_ten.h"
#include "engine/numbers/run_error.h"

namespace furnace {
namespace {

[[noreturn]] void RaiseInvalidInteger(std::string_view text) {
  throw RunFailure(RunError{"''" + std::string(text) + "'' is not a valid integer value"});
}

[[noreturn]] void RaiseInvalidFloat(std::string_view text) {
  throw RunFailure(RunError{"'" + std::string(text) + "' is not a valid floating point value"});
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a non-digit, which the caller must test before adding the value.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t ParseIntegerText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t pattern = 0;
  bool hexadecimal = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hexadecimal = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexadecimal = true;
    i += 2;
  }
  const std::size_t first_digit = i;
  if (hexadecimal) {
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) RaiseInvalidInteger(text);
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
      // and 64 bits cannot wrap, however long the text is.
      if (value > 0xFFFFFFFFull) RaiseInvalidInteger(text);
    }
    pattern = static_cast<std::uint32_t>(value);
  } else {
    std::uint64_t value = 0;
    // The negative range reaches one further: 2147483648 passes only after "-", and negating its
    // pattern 0x80000000 gives the same pattern, the smallest integer.
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) RaiseInvalidInteger(text);
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (value > limit) RaiseInvalidInteger(text);
    }
    pattern = static_cast<std::uint32_t>(value);
  }
  // Catches texts with no digits after the sign or prefix, such as "", "-" and "0x".
  if (i == first_digit) RaiseInvalidInteger(text);
  // Unsigned subtraction wraps without undefined behaviour: "-$FFFFFFFF" gives 1.
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

Extended ParseFloatText(std::string_view text, char decimal_separator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  Extended value = 0.0L;
  bool any = false;
  // 64 bits: a text may hold more than 2^31 fraction digits.
  std::int64_t fraction_digits = 0;
  for (; i < n && IsDigit(text[i]); ++i) {
    value = value * 10.0L + static_cast<Extended>(text[i] - '0');
    any = true;
  }
  if (i < n && text[i] == decimal_separator) {
    ++i;
    // The separator alone satisfies the digit requirement, so digits may be missing on either side
    // of it.
    any = true;
    for (; i < n && IsDigit(text[i]); ++i) {
      value = value * 10.0L + static_cast<Extended>(text[i] - '0');
      ++fraction_digits;
    }
  }
  if (!any) RaiseInvalidFloat(text);
  int exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    // The bound is tested before a digit is taken, so 499 may still grow to 4999, while 500 stops
    // the loop and leaves any further digit to fail the end-of-text check.
    while (i < n && IsDigit(text[i]) && exponent < 500) {
      exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) RaiseInvalidFloat(text);

  // The exponent is below 5000 and the fraction digits below 2^63, so the
  // net power cannot wrap.
  const std::int64_t power = exponent - fraction_digits;
  // Digits alone can exceed the 80-bit range. Infinity is rejected before scaling because no
  // negative exponent could bring it back.
  if (std::isinf(value)) {
    x87::ClearFlags();
    RaiseInvalidFloat(text);
  }
  // The digits were gathered as one whole number, so the separator is accounted for here: "12,5E1"
  // arrives as 125 with power 1 - 1 = 0, and "0,3" as 3 with power -1.
  value = ScaleByPowerOfTen(value, power);
  const bool overflowed = std::isinf(value);
  // Cleared before the outcome is acted on, so neither the throw nor the return carries flags
  // raised by the digits or the scaling.
  x87::ClearFlags();
  if (overflowed) RaiseInvalidFloat(text);
  return negative ? -value : value;
}

}  // namespace furnace
