/*
 * Turns the argument list into a StartupRequest and supplies the help and version texts. Parsing
 * takes two passes: the first looks only for a request to show a text, and the second reads
 * options and the file name, stopping at the first mistake. A mistake is reported in the request,
 * in English and Russian, rather than thrown.
 */
#include "ui/startup_arguments.h"

#include "engine/constants/printable_text.h"
#include "engine/numbers/decimal_separator_option.h"

#ifndef FURNACE_VERSION
#error "FURNACE_VERSION: the project's version, set by the build"
#endif

namespace furnace {

StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments) {
  StartupRequest request;
  // This pass comes first so that help wins over mistakes elsewhere: {"-x", "--help"} gives
  // ShowHelp with no problem set.
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help") request.action = StartupRequest::Action::ShowHelp;
    if (argument == "--version") request.action = StartupRequest::Action::ShowVersion;
    if (request.action != StartupRequest::Action::Start) return request;
  }
  bool only_files = false;
  for (const std::string& argument : arguments) {
    // Only the first "--" is a marker. In {"--", "--"} the second one is a file name, since
    // only_files is already true.
    if (!only_files && argument == "--") {
      only_files = true;
    } else if (!only_files && argument.rfind("--decimal-separator=", 0) == 0) {
      // The prefix is 20 characters long, so "--decimal-separator=," leaves ",". When the option
      // is repeated, the last good value stands, but a bad one ends the parsing.
      request.decimal_separator = DecimalSeparatorOption(std::string_view(argument).substr(20));
      if (!request.decimal_separator) {
        request.problem =
            "--decimal-separator needs one printable ASCII character, not a digit, +, -, E or e";
        request.shown_problem =
            "--decimal-separator: нужен один печатный символ ASCII, не цифра и не +, -, E, e";
        break;
      }
    } else if (!only_files && argument.size() > 1 && argument[0] == '-') {
      request.problem = "unknown option '" + PrintableText(argument) + "' (see furnace --help)";
      request.shown_problem =
          "неизвестный параметр '" + PrintableText(argument) + "' (см. furnace --help)";
      // Applies after "--" as well: {"a.txt", "--", "b.txt"} is refused.
      break;
    } else if (request.constants_file) {
      request.problem = "more than one constants file: '" + PrintableText(argument) +
                        "' after '" + PrintableText(*request.constants_file) + "'";
      request.shown_problem = "больше одного файла констант: '" + PrintableText(argument) +
                              "' после '" + PrintableText(*request.constants_file) + "'";
      break;
    } else {
      request.constants_file = argument;
    }
  }
  // Values read before the mistake are dropped, so a bad command line never takes partial effect:
  // {"--decimal-separator=.", "a.txt", "-x"} keeps neither the separator nor the file.
  if (!request.problem.empty()) {
    request.constants_file.reset();
    request.decimal_separator.reset();
  }
  return request;
}

// Written by hand, so a change to the options in ParseStartupArguments has to be repeated here.
std::string StartupHelpText() {
  return "Usage: furnace [--decimal-separator=C] [--] [CONSTANTS-FILE]\n"
         "       furnace --help | --version\n"
         "The furnace calculator: the main window with the results list, the section\n"
         "constants window and the global constants window.\n"
         "\n"
         "The optional CONSTANTS-FILE (\"-\" for standard input) holds NAME=TEXT lines,\n"
         "as furnace-cli reads them (see furnace-cli --help); the fields it names start\n"
         "with its texts instead of their defaults. A constants file holds at most\n"
         "16 MB; a leading UTF-8 byte-order mark is skipped. When an argument is wrong\n"
         "or the file cannot be used (it cannot be read, or a line is refused), a box\n"
         "and standard error say why, and the windows start with the default texts.\n"
         "\n"
         "Options:\n"
         "  --decimal-separator=C  read and write decimals with C in this session (one\n"
         "                         printable ASCII character, not a digit, +, -, E or e),\n"
         "                         whatever the regional settings and the menu \"Вид ->\n"
         "                         Десятичный разделитель\" say: with\n"
         "                         --decimal-separator=, the default texts (\"0,2\",\n"
         "                         \"0,3\") compute on a system whose decimal symbol is \".\"\n"
         "  --help                 this text\n"
         "  --version              the program's version\n"
         "  --                     every argument after it is a file name, even one\n"
         "                         starting with -\n"
         "\n"
         "Qt's own command-line options (such as -reverse or -style) are not taken: an\n"
         "argument starting with - is an unknown option. Qt's environment variables\n"
         "(QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, QT_SCALE_FACTOR, ...) still apply.\n";
}

// FURNACE_VERSION has to expand to text, such as a quoted literal; a bare number would not compile
// in this sum.
std::string StartupVersionText() { return std::string("furnace ") + FURNACE_VERSION + "\n"; }

}  // namespace furnace
