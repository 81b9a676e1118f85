#include "cli/locale_decimal_separator.h"

#include <array>
#include <cstdlib>
#include <string>

namespace furnace {
namespace {

// Languages whose usual decimal symbol is a comma.
constexpr std::array<std::string_view, 52> kCommaLanguages = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "cy", "da", "de", "el", "eo", "es",
    "et", "eu", "fi", "fo", "fr", "fy", "gl", "hr", "hu", "hy", "id", "is", "it",
    "ka", "kk", "ky", "lb", "lt", "lv", "mk", "mn", "nb", "nl", "nn", "no", "oc",
    "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tk", "tr", "uk", "vi",
};

// Territories that use a full stop although their language usually does not.
constexpr std::array<std::string_view, 12> kFullStopLocales = {
    "de_CH", "de_LI", "it_CH", "es_MX", "es_US", "es_PR", "es_DO", "es_GT",
    "es_HN", "es_NI", "es_PA", "es_SV",
};

}  // namespace

char DecimalSeparatorOfLocale(std::string_view name) {
  // Drop ".codeset" and "@modifier".
  name = name.substr(0, name.find_first_of(".@"));
  const std::string_view language = name.substr(0, name.find('_'));
  for (std::string_view l : kFullStopLocales)
    if (name == l) return '.';
  for (std::string_view l : kCommaLanguages)
    if (language == l) return ',';
  return '.';
}

char DecimalSeparatorFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return DecimalSeparatorOfLocale(value);
  }
  return '.';
}

}  // namespace furnace
