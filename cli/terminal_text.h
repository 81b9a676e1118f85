#pragma once
// What furnace-cli writes to standard error when that is a terminal.

#include <string>
#include <string_view>

// `message` as it goes to standard error: with its control characters and
// broken UTF-8 escaped (see PrintableText) when standard error is a
// terminal, so a text from a constants file cannot drive the terminal;
// unchanged into a file or a pipe, where a script may compare it.
std::string ForStandardError(std::string_view message);
