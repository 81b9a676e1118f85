// Parsing of integer and floating texts.

#include "engine/numbers/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/numbers/power_of_ten.h"
#include "engine/numbers/run_error.h"
#include "engine/numbers/x87.h"
#include "engine/numbers/x87_operations.h"

namespace furnace {
namespace {

std::optional<std::int32_t> TryInteger(const std::string& text) {
  try {
    return ParseIntegerText(text);
  } catch (const RunFailure&) {
    return std::nullopt;
  }
}

std::optional<Extended> TryFloat(const std::string& text, char separator = ',') {
  try {
    return ParseFloatText(text, separator);
  } catch (const RunFailure&) {
    return std::nullopt;
  }
}

struct IntegerCase {
  const char* text;
  std::optional<std::int32_t> value;  // nullopt: invalid
};

TEST(ParseIntegerText, Table) {
  const IntegerCase cases[] = {
      {"  42", 42},
      {"42 ", std::nullopt},
      {"-0", 0},
      {"$1F", 31},
      {"0x10", 16},
      {"$10", 16},
      {"-x10", -16},
      {"X7fffffff", 2147483647},
      {"$80000000", -2147483647 - 1},  // hexadecimal reads as two's complement
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$000000000001", 1},  // leading zeros are free
      {"$100000000", std::nullopt},
      {"+-1", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"+2147483648", std::nullopt},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", std::nullopt},
      {"1e3", std::nullopt},
      {"4,0", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"x", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"\t5", std::nullopt},  // only U+0020 is skipped
      {"5\xD0\x96", std::nullopt},
      {"00012", 12},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TryInteger(c.text), c.value);
  }
}

TEST(ParseIntegerText, MessageQuotesTheWholeText) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc", "''abc'' is not a valid integer value"},
      {"", "'''' is not a valid integer value"},
      {" 12 ", "'' 12 '' is not a valid integer value"},
      {"пять", "''пять'' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    try {
      ParseIntegerText(c.text);
      ADD_FAILURE() << c.text;
    } catch (const RunFailure& e) {
      EXPECT_EQ(e.error().message, c.message);
    }
  }
}

// The bits of an 80-bit value, for exact comparison (-0 differs from 0).
std::string Bits(Extended v) {
  unsigned char bytes[10];
  std::memcpy(bytes, &v, 10);
  char out[32];
  for (int i = 0; i < 10; ++i) std::snprintf(out + 2 * i, 3, "%02x", bytes[9 - i]);
  return out;
}

struct FloatCase {
  const char* text;
  char separator;
  std::optional<Extended> value;
};

TEST(ParseFloatText, Table) {
  const FloatCase cases[] = {
      {"0,3", ',', 3.0L / 10.0L},  // 3 / 10, one correctly rounded quotient
      {"0,2", ',', 2.0L / 10.0L},
      {"0,2", '.', std::nullopt},  // the default text under a full stop
      {"0.2", '.', 2.0L / 10.0L},
      {"1.5", ',', std::nullopt},
      {"10", ',', 10.0L},
      {" 12 ", ',', 12.0L},
      {"12 ", ',', 12.0L},
      {"+7", ',', 7.0L},
      {",", ',', 0.0L},
      {"-,", ',', -0.0L},
      {"-0", ',', -0.0L},
      {",5", ',', 0.5L},
      {"5,", ',', 5.0L},
      {"1E", ',', 1.0L},
      {"1E-", ',', 1.0L},
      {"1e+2", ',', 100.0L},
      {"2,5E-3", ',', 25.0L / 10000.0L},
      {"", ',', std::nullopt},
      {"-", ',', std::nullopt},
      {"E5", ',', std::nullopt},
      {"1 000", ',', std::nullopt},
      {"1E5000", ',', std::nullopt},  // the exponent stops at 500; a 0 is left over
      {"1E499", ',', 1e499L},
      {"1E4933", ',', std::nullopt},  // beyond the 80-bit range
      {"\t1", ',', std::nullopt},
      {"1,5\xC2\xA0", ',', std::nullopt},  // a non-ASCII blank
      {"1,2,3", ',', std::nullopt},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Extended> got = TryFloat(c.text, c.separator);
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (got) {
      EXPECT_EQ(Bits(*got), Bits(*c.value));
    }
  }
}

TEST(ParseFloatText, LargePowersAndStoreToDouble) {
  // 1E400 parses but does not fit a double; 1E-400 stores as zero.
  const Extended big = ParseFloatText("1E400", ',');
  EXPECT_TRUE(std::isfinite(big));
  try {
    StoreToDouble(big);
    ADD_FAILURE() << "no overflow";
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.error().message, "Floating point overflow");
  }
  EXPECT_EQ(StoreToDouble(ParseFloatText("1E-400", ',')), 0.0);
  EXPECT_EQ(StoreToDouble(ParseFloatText("-1E-400", ',')), 0.0);
  EXPECT_TRUE(std::signbit(StoreToDouble(ParseFloatText("-1E-400", ','))));
  // The store rounds to nearest: 0,3 stores the double nearest to 0.3.
  EXPECT_EQ(StoreToDouble(ParseFloatText("0,3", ',')), 0.3);
  EXPECT_EQ(StoreToDouble(ParseFloatText("1,7976931348623157E308", ',')), 1.7976931348623157e308);
}

TEST(ParseFloatText, PowersFromMoreDigitsThanA32BitCountHolds) {
  // The net power of a text with 2^31 or more fraction digits. Counted in 32
  // bits, -(2^31 + 5) would wrap to a large positive power (an overflow, so an
  // invalid text) and -(2^32 + 1) to -1 (0,1); the value underflows to zero.
  const std::int64_t two31 = std::int64_t{1} << 31;
  struct Case {
    Extended value;
    std::int64_t power;
    Extended expected;
  };
  const Case cases[] = {
      {1.0L, -(two31 + 5), 0.0L},
      {1.0L, -(2 * two31 + 1), 0.0L},
      {-5.0L, -(two31 << 8), -0.0L},
      {0.0L, -(two31 << 20), 0.0L},
      {1e4000L, -(two31 + 5), 0.0L},
      {25.0L, -4, 25.0L / 10000.0L},  // as the text 2,5E-3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power);
    EXPECT_EQ(Bits(ScaleByPowerOfTen(c.value, c.power)), Bits(c.expected));
  }
  x87::ClearFlags();
  // Through the parse itself: ten million fraction digits reach beyond the
  // tables, and the same power reached by a short text gives the same bits.
  const std::string zeros(10'000'000, '0');
  EXPECT_EQ(Bits(ParseFloatText("0," + zeros + "1", ',')), Bits(0.0L));
  EXPECT_EQ(Bits(ParseFloatText("-0," + zeros + "1", ',')), Bits(-0.0L));
  EXPECT_EQ(Bits(ParseFloatText("0," + zeros.substr(0, 4999) + "1E600", ',')),
            Bits(ParseFloatText("1E-4400", ',')));
}

TEST(ParseFloatText, LeavesNoFlagBehind) {
  x87::ClearFlags();
  for (const char* text : {"1E4932", "1E4933", "1E-4950", "0,1", "123456789012345678901234567890"}) {
    TryFloat(text);
    EXPECT_FALSE(x87::ErrorFlagged()) << text;
  }
}

TEST(ParseFloatText, MessageQuotesTheWholeText) {
  try {
    ParseFloatText("1.5", ',');
    ADD_FAILURE();
  } catch (const RunFailure& e) {
    EXPECT_EQ(e.error().message, "'1.5' is not a valid floating point value");
  }
}

}  // namespace
}  // namespace furnace
