#pragma once
// The texts the constants windows start with: the defaults, or the defaults
// with the fields named by a constants file replaced.

#include <optional>
#include <string>

#include "engine/constants/field_text_table.h"

namespace furnace {

// Reads the constants file at `path` over the default texts. On failure
// returns nothing and sets `error` to a one-line message naming the file
// (and the line, for a refused line).
std::optional<FieldTextTable> StartupTexts(const std::string& path, std::string& error);

}  // namespace furnace
