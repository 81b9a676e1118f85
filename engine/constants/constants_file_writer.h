#pragma once
// Writing the 129 field texts as a constants file that reads back to the
// same texts, byte for byte.

#include <string>
#include <variant>

#include "engine/model/field_texts.h"

namespace furnace {

// A text that no constants file line can hold.
struct UnwritableText {
  std::string field_name;  // "S", "D20", ...
  std::string reason;
};

// The name of a field in a constants file: "S", "K", "A"; "D20", "L20",
// "T20" for section 20.
std::string ConstantsFieldName(GlobalField field);
std::string ConstantsFieldName(int section, SectionField field);

// The constants file of all 129 texts: a comment line, then S, K, A, then
// D, L, T of sections 1 to 42, one NAME=TEXT line each, ended by LF. Texts
// are written verbatim (blanks, "#", "=" and inner CRs included); a text that
// ends in CR gets CR LF as its line end, since the reader drops one CR
// before the LF. A text holding an LF cannot be written: the first such
// field (in the order above) is returned instead.
// Example: S "100", K " 4", A "0,2", ... -> "# ...\nS=100\nK= 4\nA=0,2\nD1=5\n...".
std::variant<std::string, UnwritableText> FormatConstantsFile(const FieldTexts& texts);

}  // namespace furnace
