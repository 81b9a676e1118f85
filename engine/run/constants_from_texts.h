#pragma once
// The run's constants read from the field texts: each text read once and
// parsed right after, in the run's order.

#include "engine/model/section_constants.h"
#include "engine/model/field_texts.h"

namespace furnace {

// Reads and parses A (float, stored to double), then K, then S (integers).
// Raises the RunFailure of the first text that does not parse (or, for A,
// whose value does not fit a double), its `field` naming that global field
// (section 0). Example: A "0,2", K "4", S "100" with "," -> {100, 4, 0.2}.
GlobalConstants ParseGlobalConstants(const FieldTexts& texts, char decimal_separator);

// Reads and parses section n's D, then L, then T. A D above kMaxPoints is
// refused before L is read ("Section n has more than 8000 heating points").
// The error's `field` names the section and its SectionField, for a text that
// does not parse, a D beyond the capacity and an L or T whose value does not
// fit a double ("Floating point overflow") alike.
SectionConstants ParseSectionConstants(const FieldTexts& texts, int n, char decimal_separator);

}  // namespace furnace
