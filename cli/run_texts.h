#pragma once
// The field texts of the runs furnace-cli makes, read from its FILE
// arguments before anything runs.

#include <string>
#include <variant>
#include <vector>

#include "engine/constants/field_text_table.h"

// One table per FILE, in order: the default texts with the fields that FILE
// names replaced; "-" is standard input. With no FILE, one table of the
// default texts. Returns instead the message for the first FILE that cannot
// be used (see LoadConstantsFile), or for "-" named a second time, since
// standard input can be read only once:
//   {"a.txt", "-", "-"} -> "standard input (-) is named twice: it can be read only once"
std::variant<std::vector<furnace::FieldTextTable>, std::string> RunTextsOfFiles(
    const std::vector<std::string>& files);
