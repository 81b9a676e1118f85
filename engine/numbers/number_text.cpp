#include "engine/numbers/number_text.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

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

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Powers of ten rounded to nearest 80-bit values: 10^0..10^31, 10^(32k) for
// k = 1..15 and 10^(512k) for k = 1..9. strtold rounds correctly.
struct PowerTables {
  std::array<Extended, 32> small;
  std::array<Extended, 16> medium;
  std::array<Extended, 10> large;

  PowerTables() {
    for (int i = 0; i < 32; ++i) small[i] = Power(i);
    for (int k = 0; k < 16; ++k) medium[k] = Power(32 * k);
    for (int k = 0; k < 10; ++k) large[k] = Power(512 * k);
    x87::ClearFlags();
  }
  static Extended Power(int n) { return std::strtold(("1e" + std::to_string(n)).c_str(), nullptr); }
};

const PowerTables& Powers() {
  static const PowerTables tables;
  return tables;
}

constexpr int kLargestTablePower = 31 + 32 * 15 + 512 * 9;

// value * 10^power (or / 10^-power), one multiplication or division per
// table factor, each rounded to 80 bits.
Extended ScaleByPowerOfTen(Extended value, int power) {
  const PowerTables& p = Powers();
  const bool divide = power < 0;
  int magnitude = divide ? -power : power;
  auto apply = [&](Extended factor) { value = divide ? value / factor : value * factor; };
  // Powers beyond the tables (only from absurdly many fraction digits) take
  // the largest factor repeatedly.
  while (magnitude > kLargestTablePower) {
    apply(p.large[9]);
    magnitude -= 512 * 9;
  }
  if (magnitude % 32 != 0) apply(p.small[magnitude % 32]);
  if ((magnitude / 32) % 16 != 0) apply(p.medium[(magnitude / 32) % 16]);
  if (magnitude / 512 != 0) apply(p.large[magnitude / 512]);
  return value;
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
      if (value > 0xFFFFFFFFull) RaiseInvalidInteger(text);
    }
    pattern = static_cast<std::uint32_t>(value);
  } else {
    std::uint64_t value = 0;
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) RaiseInvalidInteger(text);
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (value > limit) RaiseInvalidInteger(text);
    }
    pattern = static_cast<std::uint32_t>(value);
  }
  if (i == first_digit) RaiseInvalidInteger(text);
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
  int fraction_digits = 0;
  for (; i < n && IsDigit(text[i]); ++i) {
    value = value * 10.0L + static_cast<Extended>(text[i] - '0');
    any = true;
  }
  if (i < n && text[i] == decimal_separator) {
    ++i;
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
    while (i < n && IsDigit(text[i]) && exponent < 500) {
      exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) RaiseInvalidFloat(text);

  // Fraction digits are at most the text's length, so this cannot wrap for
  // any text that fits in memory below 2^31 characters.
  const long long power = static_cast<long long>(exponent) - fraction_digits;
  if (std::isinf(value)) {
    x87::ClearFlags();
    RaiseInvalidFloat(text);
  }
  value = ScaleByPowerOfTen(value, static_cast<int>(power));
  const bool overflowed = std::isinf(value);
  x87::ClearFlags();
  if (overflowed) RaiseInvalidFloat(text);
  return negative ? -value : value;
}

}  // namespace furnace
