#pragma once
// A copy of all 129 field texts at one moment, for a run on another thread.

#include "engine/constants/field_text_table.h"
#include "engine/model/field_texts.h"

// Reads every global and section text of `texts` once, on the calling thread.
furnace::FieldTextTable SnapshotOf(const furnace::FieldTexts& texts);
