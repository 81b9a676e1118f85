#pragma once
// The decimal points of Qt's locale data, as plain tables
// (decimal_point_table.inc, generated; see README.md): which language,
// territory and script codes a locale name may hold, and the decimal point
// of each language and of the names whose point differs from their
// language's.

namespace furnace::decimal_point_table {

// The texts are held in the entries themselves, not pointed to: the tables
// are then read-only data that a position-independent program need not
// relocate (and write) at every start. The longest key, "ll_Ssss_TTT", has
// eleven characters; a value has at most four (a script code).
struct CodePair {
  char key[12];
  char value[8];
};

// Sorted by key:
//   kLanguageCodes   a language code in lower case -> the language's own code
//   kTerritoryCodes  a territory code in upper case -> the territory's own code
//   kScriptCodes     a script code (exact case) -> itself, "" for "Zzzz" (none)
//   kDecimalPoints   "ll", "ll_TT", "ll_Ssss" or "ll_Ssss_TT" (own codes) ->
//                    the decimal point in UTF-8; a name not listed takes the
//                    first listed of ll_TT, ll_Ssss, ll
#include "regional/decimal_point_table.inc"

}  // namespace furnace::decimal_point_table
