/*
 * Matches one argument against fixed spellings and stores the value only after it has passed its
 * check, so a refused argument leaves the choice as it was.
 */
#include "cli/run_choice.h"

#include <cstdlib>

#include "engine/numbers/decimal_separator_option.h"

namespace furnace_cli {

std::optional<std::string> TakeRunOption(const std::string& arg, RunChoice& choice) {
  if (arg.rfind("--decimal-separator=", 0) == 0) {
    const std::optional<char> separator = furnace::DecimalSeparatorOption(arg.substr(20));
    if (!separator)
      return "--decimal-separator needs one printable ASCII character, not a digit, +, -, E or e";
    choice.decimal_separator = *separator;
    return "";
  }
  if (arg == "--engine=fast" || arg == "--engine=literal") {
    choice.engine = arg == "--engine=fast" ? furnace::EngineKind::Fast : furnace::EngineKind::Literal;
    return "";
  }
  if (arg.rfind("--threads=", 0) == 0) {
    char* end = nullptr;
    // The 10 skips "--threads=". strtol stops at the first character it cannot use, so "8x" leaves
    // end on the x and is refused; a number too big for a long comes back as LONG_MAX, above 1024.
    const long n = std::strtol(arg.c_str() + 10, &end, 10);
    if (end == arg.c_str() + 10 || *end != '\0' || n < 1 || n > 1024)
      return "--threads needs a number from 1 to 1024";
    choice.threads = static_cast<int>(n);
    return "";
  }
  return std::nullopt;
}

}  // namespace furnace_cli
