/*
 * Chooses between escaped and unchanged text by a terminal test made once per process.
 */
#include "cli/terminal_text.h"

#include <unistd.h>

#include "engine/constants/printable_text.h"

std::string ForStandardError(std::string_view message) {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal ? furnace::PrintableText(message) : std::string(message);
}
