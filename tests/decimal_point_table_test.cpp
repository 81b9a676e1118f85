// The plain decimal-point lookup against Qt's QLocale, whose data the table
// was made from: every name the table knows, every language code with every
// territory code, and the spellings a locale variable holds (codesets,
// modifiers, case, separators, malformed names).

#include "regional/decimal_point_table.h"
#include "regional/locale_decimal_separator.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <string>
#include <vector>

namespace furnace {
namespace {

namespace table = decimal_point_table;

// The name goes in as Latin-1 with its explicit size, so each byte becomes one character and a
// stray "\xe9" reaches Qt as a single unit. The result is UTF-8, the form DecimalPointOfLocale is
// compared in: U+066B comes back as the two bytes d9 ab.
std::string QtDecimalPoint(const std::string& name) {
  return QLocale(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())))
      .decimalPoint()
      .toUtf8()
      .toStdString();
}

// Compares every name, reports at most a few differences.
void ExpectSameAsQt(const std::vector<std::string>& names) {
  int reported = 0;
  for (const std::string& name : names) {
    const std::string qt = QtDecimalPoint(name);
    // The order of the two conditions matters: the counter rises only on a difference. With 25
    // differences the first 20 are printed and the last 5 only counted.
    if (DecimalPointOfLocale(name) != qt && ++reported <= 20)
      ADD_FAILURE() << "[" << name << "]: plain \"" << DecimalPointOfLocale(name) << "\", Qt \"" << qt << "\"";
  }
  // Gives the full number of differences, including those past the printing limit.
  EXPECT_EQ(reported, 0);
}

TEST(DecimalPointTable, EveryListedNameAsQt) {
  std::vector<std::string> names;
  for (const auto& entry : table::kDecimalPoints) {
    names.push_back(entry.key);
    // The codeset suffix must leave the answer as Qt gives it for the same spelling.
    names.push_back(std::string(entry.key) + ".UTF-8");
  }
  ExpectSameAsQt(names);
}

TEST(DecimalPointTable, EveryLanguageCodeWithEveryTerritoryCodeAsQt) {
  std::vector<std::string> names;
  for (const auto& language : table::kLanguageCodes) {
    names.push_back(language.key);
    for (const auto& territory : table::kTerritoryCodes)
      names.push_back(std::string(language.key) + "_" + territory.key);
  }
  ExpectSameAsQt(names);
}

TEST(DecimalPointTable, EveryScriptOfTheListedLanguagesAsQt) {
  std::vector<std::string> names;
  for (const auto& entry : table::kDecimalPoints) {
    const std::string key = entry.key;
    // Keys that already carry a territory are skipped, since adding a script after it would build
    // names in the wrong order, such as "de_CH_Latn".
    if (key.find('_') != std::string::npos) continue;  // languages only
    for (const auto& script : table::kScriptCodes) {
      names.push_back(key + "_" + script.key);
      // A fixed sample of territories keeps the product of languages and scripts small; "419"
      // covers the numeric form.
      for (const char* territory : {"DE", "CH", "RU", "US", "AF", "IN", "PK", "419"})
        names.push_back(key + "_" + script.key + "_" + territory);
    }
  }
  ExpectSameAsQt(names);
}

// No expected values are written here, because Qt decides even for malformed names. A new spelling
// needs only its name added.
TEST(DecimalPointTable, SpellingsOfLocaleVariablesAsQt) {
  ExpectSameAsQt({
      "ru_RU.UTF-8", "ru_RU", "ru", "RU_ru", "ru-RU", "ru_RU@euro", "ru.UTF-8", "ru_RU.utf8@x",
      "de_CH.UTF-8", "de_ch", "de-ch-x", "de_CH_DE", "de_DE_CH", "de_CH-", "de.CH", "de@CH",
      "de_-CH", "de_", "de__CH", "de_CHE", "de_756", "de_CH1", "de_Latn_CH", "de_Zzzz_CH",
      "de_Latn_CHE", "de_latn_CH", "de_foo_CH", "de_CH UTF-8", "de_CH,UTF-8", "deu_CH", "ger_CH",
      "en_DK.UTF-8", "en_ZA.UTF-8", "en_US_POSIX", "en_840", "en_001", "es_419", "es_PE.UTF-8",
      "sr_RS@latin", "sr_Latn_RS", "uz_UZ@cyrillic", "uz_AF", "be_BY@latin", "ps_AF.UTF-8",
      "ar_EG.UTF-8", "fa_IR", "no_NO", "nb_NO", "tl_PH", "sh", "mo", "iw_IL", "in_ID", "ji",
      "C", "C.UTF-8", "POSIX", "c", "", "xx_YY", "und_RU", "e", "english", " ru", "ru ", "-de",
      "de+CH", "1", "12", "_RU", "ru_RU\xe9", "\xe9", "zh_Hant", "zh_TW", "zh_HK", "pa_PK",
  });
}

TEST(DecimalPointTable, SeparatorIsTheAsciiPointElseFullStop) {
  for (const char* name : {"ru_RU.UTF-8", "en_US.UTF-8", "ps_AF.UTF-8", "ar_EG", "C"}) {
    const QString point = QLocale(QString::fromLatin1(name)).decimalPoint();
    // The size is tested first, so at(0) is never reached on an empty point. For ps_AF the unit
    // 0x66B is not below 0x80, which makes '.' the expected separator.
    const char expected = point.size() == 1 && point.at(0).unicode() < 0x80
                              ? static_cast<char>(point.at(0).unicode())
                              : '.';
    EXPECT_EQ(DecimalSeparatorOfLocale(name), expected) << name;
    EXPECT_EQ(DecimalSeparatorOfPoint(point.toStdString()), expected) << name;
  }
  // Pins the bytes without asking Qt, showing that the full stop expected for ps_AF above stands
  // in for a non-ASCII point.
  EXPECT_EQ(DecimalPointOfLocale("ps_AF.UTF-8"), "\xd9\xab");  // U+066B
}

}  // namespace
}  // namespace furnace
