#pragma once
// --dump-constants: the 129 texts a run would use, as a constants file.

#include <string>

#include "engine/model/field_texts.h"

// Writes the constants file of `texts` to standard output, or replaces the
// file `output` with it when that is not empty. Returns the exit status: 0,
// or 1 after printing why to standard error (a text with a line break, a
// file that cannot be written).
int DumpConstants(const furnace::FieldTexts& texts, const std::string& output);
