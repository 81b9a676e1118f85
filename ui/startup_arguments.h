#pragma once
// The desktop program's command line:
//
//   furnace [--decimal-separator=C] [--] [CONSTANTS-FILE]
//   furnace --help | --version
//
// The arguments are taken as the bytes they are, so a file name in any
// encoding opens. Qt is given none of them: an argument such as "-reverse"
// is refused as an unknown option instead of being taken as Qt's own.

#include <optional>
#include <string>
#include <vector>

namespace furnace {

struct StartupRequest {
  enum class Action { Start, ShowHelp, ShowVersion };
  Action action = Action::Start;
  // The constants file to start with ("-" for standard input), if one is
  // named and the arguments are good.
  std::optional<std::string> constants_file;
  // The decimal separator of --decimal-separator=C for this session, if
  // given (one printable ASCII character, not a digit, +, -, E or e).
  std::optional<char> decimal_separator;
  // What is wrong with the arguments (their control characters escaped);
  // empty when they are good. The program then starts with the default
  // texts.
  std::string problem;
  // The same in Russian, UTF-8, for the box the program shows.
  std::string shown_problem;
};

// The request of `arguments` (without the program's name). "--help" or
// "--version" anywhere before a "--" asks for that text; after "--" every
// argument is a file name. Any other argument that starts with "-" (except
// "-" itself) is an unknown option, and a second file name is one too many.
// Examples:
//   {"a.txt"}            -> Start with "a.txt"
//   {"--", "-reverse"}   -> Start with "-reverse"
//   {"-reverse"}         -> Start, problem "unknown option '-reverse' (see furnace --help)"
//   {"a.txt", "--help"}  -> ShowHelp
//   {"--decimal-separator=.", "a.txt"} -> Start with "a.txt", separator '.'
//   {"--decimal-separator=e"} -> Start, problem "--decimal-separator needs ..." 
StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments);

// The text of --help, ending in a line break.
std::string StartupHelpText();

// The text of --version: "furnace " and the program's version, then a line
// break ("furnace 1.0\n").
std::string StartupVersionText();

}  // namespace furnace
