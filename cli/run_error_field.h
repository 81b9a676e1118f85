#pragma once
// The line furnace-cli prints before the message of a text that did not
// parse, naming the field that holds it.

#include <string>

#include "engine/numbers/run_error.h"

// "furnace-cli: section 20, field D" for a section field, "furnace-cli:
// field A" for a global one.
std::string RunErrorFieldLine(const furnace::FieldLocation& where);
