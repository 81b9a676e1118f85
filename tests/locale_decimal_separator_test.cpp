// The batch tool's decimal separator from the locale environment.

#include "regional/locale_decimal_separator.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace furnace {
namespace {

TEST(DecimalSeparatorOfLocale, Table) {
  const struct {
    const char* name;
    char separator;
  } cases[] = {
      {"ru_RU.UTF-8", ','}, {"ru_RU", ','},       {"uk_UA.UTF-8", ','}, {"de_DE@euro", ','},
      {"de_CH.UTF-8", '.'}, {"en_US.UTF-8", '.'}, {"C", '.'},           {"C.UTF-8", '.'},
      {"POSIX", '.'},       {"", '.'},            {"xx_YY", '.'},       {"fr_FR.ISO-8859-1", ','},
      // Where a territory differs from its language's habit.
      {"en_DK.UTF-8", ','}, {"en_ZA.UTF-8", ','}, {"es_PE.UTF-8", '.'},
      // A separator outside ASCII gives the full stop.
      {"ar_EG.UTF-8", '.'},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalSeparatorOfLocale(c.name), c.separator) << c.name;
}

TEST(DecimalSeparatorFromEnvironment, LcAllThenLcNumericThenLang) {
  setenv("LC_ALL", "", 1);
  setenv("LC_NUMERIC", "", 1);
  setenv("LANG", "ru_RU.UTF-8", 1);
  EXPECT_EQ(DecimalSeparatorFromEnvironment(), ',');
  setenv("LC_NUMERIC", "C", 1);
  EXPECT_EQ(DecimalSeparatorFromEnvironment(), '.');
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  EXPECT_EQ(DecimalSeparatorFromEnvironment(), ',');
  unsetenv("LC_ALL");
  unsetenv("LC_NUMERIC");
  unsetenv("LANG");
  EXPECT_EQ(DecimalSeparatorFromEnvironment(), '.');
}

}  // namespace
}  // namespace furnace
