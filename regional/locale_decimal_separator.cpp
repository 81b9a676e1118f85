/*
 * Finds the decimal separator for a locale name by table lookup, without calling the C library's
 * locale functions. The name is split into tags, the tags are mapped to the table's own codes, and
 * keys built from these are tried from the most specific to the bare language. A name that yields
 * no known language falls back to ".", and so does a decimal point that one ASCII character cannot
 * hold.
 */
#include "regional/locale_decimal_separator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "regional/decimal_point_table.h"

namespace furnace {

namespace {

using decimal_point_table::CodePair;

// The binary search relies on the table being sorted in strcmp order; an entry out of place could
// be missed. The result points into the table, and nullptr means the key is absent.
template <std::size_t N>
const char* Find(const CodePair (&table)[N], const std::string& key) {
  const auto* found = std::lower_bound(
      std::begin(table), std::end(table), key,
      [](const CodePair& entry, const std::string& k) { return std::strcmp(entry.key, k.c_str()) < 0; });
  if (found == std::end(table) || key != found->key) return nullptr;
  return found->value;
}

// Spelled out because std::isalnum depends on the current C locale.
bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string Cased(std::string_view tag, bool upper) {
  std::string out(tag);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Views into the name being split, valid only as long as its text is.
struct LocaleTags {
  std::string_view language, script, territory;
};

// Splits a name as the toolkit does: tags of ASCII letters and digits
// separated by "_", "-", "." or "@"; the first is the language (two or three
// characters), then an optional script (four characters, one of the known
// codes) and a territory. The first tag that is empty or holds anything else
// ends the name, and so does the territory. Nullopt when there is no
// language tag.
std::optional<LocaleTags> SplitLocaleName(std::string_view name) {
  LocaleTags tags;
  enum { kLanguage, kScript, kTerritory, kDone } state = kLanguage;
  while (!name.empty() && state != kDone) {
    const std::size_t end = std::min(name.find_first_of("_-.@"), name.size());
    const std::string_view tag = name.substr(0, end);
    if (tag.empty() || !std::all_of(tag.begin(), tag.end(), IsAsciiLetterOrDigit)) break;
    name.remove_prefix(end);
    const bool separated = !name.empty();
    if (separated) name.remove_prefix(1);
    if (state == kLanguage) {
      // Names such as "C" and "POSIX" stop here because of their length.
      if (tag.size() != 2 && tag.size() != 3) return std::nullopt;
      tags.language = tag;
      state = separated ? kScript : kDone;
    } else if (state == kScript && tag.size() == 4 &&
               Find(decimal_point_table::kScriptCodes, std::string(tag)) != nullptr) {
      tags.script = tag;
      state = separated ? kTerritory : kDone;
    } else {
      // Takes any tag that is not a known script, whatever its length; the caller checks that. In
      // "ru_RU.UTF-8" this is "RU", and the encoding after it is not looked at.
      tags.territory = tag;
      state = kDone;
    }
  }
  // Reached in this state when the name is empty or its first tag is unusable, as in "_RU".
  if (state == kLanguage) return std::nullopt;
  return tags;
}

}  // namespace

std::string DecimalPointOfLocale(std::string_view locale_name) {
  const std::string c_point = ".";
  const std::optional<LocaleTags> tags = SplitLocaleName(locale_name);
  if (!tags) return c_point;
  const char* language = Find(decimal_point_table::kLanguageCodes, Cased(tags->language, false));
  if (language == nullptr) return c_point;
  const char* script = "";
  if (!tags->script.empty()) script = Find(decimal_point_table::kScriptCodes, std::string(tags->script));
  const char* territory = nullptr;
  if (tags->territory.size() == 2 || tags->territory.size() == 3)
    territory = Find(decimal_point_table::kTerritoryCodes, Cased(tags->territory, true));

  const std::string l = language;
  // A missing script and one that maps to "" both add nothing to the key.
  const std::string s = script != nullptr && *script != '\0' ? "_" + std::string(script) : "";
  const std::string t = territory != nullptr ? "_" + std::string(territory) : "";
  // For codes l, s and t this tries l_s_t, l_t, l_s, then l, so territory outranks script. An
  // absent part merely repeats a key.
  for (const std::string& key : {l + s + t, l + t, l + s, l})
    if (const char* point = Find(decimal_point_table::kDecimalPoints, key)) return point;
  return c_point;
}

char DecimalSeparatorOfPoint(std::string_view point) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
  // the cast.
  if (point.size() == 1 && point[0] != '\0' && static_cast<unsigned char>(point[0]) < 0x80)
    return point[0];
  return '.';
}

char DecimalSeparatorOfLocale(std::string_view locale_name) {
  return DecimalSeparatorOfPoint(DecimalPointOfLocale(locale_name));
}

char DecimalSeparatorFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides even if its name is unknown: LC_ALL=C gives "."
    // whatever LANG holds.
    if (value != nullptr && *value != '\0') return DecimalSeparatorOfLocale(value);
  }
  return '.';
}

}  // namespace furnace
