// The general number format of report lines.

#include "engine/numbers/general_number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace furnace {
namespace {

struct FormatCase {
  double value;
  const char* text;
};

TEST(FormatGeneralNumber, TableWithComma) {
  const FormatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1234.5, "1234,5"},
      {-2.5, "-2,5"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {0.000001, "1E-6"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {1e16, "1E16"},
      {0.3, "0,3"},
      {0.1 + 0.2, "0,3"},
      {2.0 / 3.0, "0,666666666666667"},
      {999999999999999.9, "1E15"},
      {123456789012345678.0, "1,23456789012346E17"},
      {1.5e-7, "1,5E-7"},
      // Below: E switch-overs and carries.
      {0.001, "0,001"},
      {0.00012345, "0,00012345"},
      {99999999999999.99, "100000000000000"},  // 16th digit 8 rounds up into a carry
      {0.99999999999999999, "1"},
      {9.9999999999999995e-5, "0,0001"},  // the carry moves E from -4 into the plain range
      {-1e-300, "-1E-300"},
      {1.7976931348623157e308, "1,79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
      {-37.6751303461323, "-37,6751303461323"},
      {100.0, "100"},
      {1.0 / 3.0, "0,333333333333333"},
      // 7.1060049405216449969...: rounded to 18 digits first it reads
      // 7.10600494052164500, whose sixteenth digit 5 rounds up; rounding
      // straight to 15 digits would give ...164.
      {0x1.c6c8c8f230502p+2, "7,10600494052165"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatGeneralNumber(c.value, ','), c.text);
  }
}

TEST(FormatGeneralNumber, UsesTheGivenSeparator) {
  EXPECT_EQ(FormatGeneralNumber(1234.5, '.'), "1234.5");
  EXPECT_EQ(FormatGeneralNumber(1.5e-7, '.'), "1.5E-7");
  EXPECT_EQ(FormatGeneralNumber(0.0001, '.'), "0.0001");
}

TEST(FormatGeneralNumber, IgnoresTheCLibraryLocale) {
  // ps_AF's decimal point is U+066B, two bytes in UTF-8: anything that reads
  // the C library's LC_NUMERIC shows up as corrupted digits.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "ps_AF.UTF-8"), nullptr) << "locales-all is needed";
  const std::string small_run = FormatGeneralNumber(-4.19179700036613, ',');
  const std::string scientific = FormatGeneralNumber(1.5e-7, '.');
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(small_run, "-4,19179700036613");
  EXPECT_EQ(scientific, "1.5E-7");
}

TEST(FormatGeneralNumber, SixteenthDigitDecides) {
  // 0.1234567890123449999 has 18 digits 123456789012345000 after rounding
  // at 18, so the sixteenth digit is 0 and nothing rounds up.
  EXPECT_EQ(FormatGeneralNumber(1.2345678901234549, ','), "1,23456789012345");
  EXPECT_EQ(FormatGeneralNumber(1.2345678901234551, ','), "1,23456789012346");
}

}  // namespace
}  // namespace furnace
