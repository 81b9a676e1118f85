// furnace-plot: draws one section of a furnace-cli run into a PNG or SVG
// picture, without a display. furnace-cli --plot starts it; it can be called
// directly with the same arguments.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chart/section_picture_file.h"
#include "cli/run_choice.h"
#include "cli/run_texts.h"
#include "cli/section_history_output.h"
#include "engine/constants/printable_text.h"
#include "engine/run/malloc_arenas.h"
#include "regional/locale_decimal_separator.h"

namespace {

// Printed by ParseOptions on --help, before the check that --plot is there, so "furnace-plot
// --help" alone works.
constexpr const char* kHelp =
    "Usage: furnace-plot --history=N --plot=FILE.png|.svg [OPTION]... [FILE]...\n"
    "Draws section N of a furnace run into a picture (PNG or SVG, without a\n"
    "display): each heating point's temperature over the steps, T zad and the\n"
    "switch-on events, with the section's constants as the title. It is what\n"
    "furnace-cli --history=N --plot=FILE runs.\n"
    "\n"
    "With no FILE, the run is over the default texts; each FILE (\"-\" for\n"
    "standard input) is a constants file as for furnace-cli, run one after\n"
    "another (the earlier ones only carry the mode counter on).\n"
    "\n"
    "Options:\n"
    "  --history=N            the section to draw, 1 to 42\n"
    "  --plot=FILE            the picture, ending in .png or .svg; replaced only\n"
    "                         once it is complete\n"
    "  --decimal-separator=C  as for furnace-cli (default: from LC_ALL,\n"
    "                         LC_NUMERIC or LANG)\n"
    "  --engine=fast|literal  as for furnace-cli (default fast)\n"
    "  --threads=N            threads of the fast engine (default: every core)\n"
    "  --help                 this text\n"
    "\n"
    "Exit status: 0 when the picture is written; 1 when the run ended in an\n"
    "error (the picture shows what was computed, the message goes to standard\n"
    "error) or the picture cannot be written; 2 for a bad option, a bad\n"
    "constants file or a picture that cannot be opened (nothing is run).\n";

// The name messages start with: the one the program was started by, so that
// furnace-cli --plot, which starts it as "furnace-cli", reports as itself.
std::string program_name = "furnace-plot";

// Starts the message with program_name, so main must set that name before it parses the options.
// Status 2 means nothing was run.
[[noreturn]] void Refuse(const std::string& message) {
  std::cerr << program_name << ": " << furnace::PrintableText(message) << "\n";
  std::exit(2);
}

struct Options {
  furnace_cli::RunChoice run;
  furnace::SectionHistoryRequest request;
  std::vector<std::string> files;
};

// Follows the same rules for files and "--" as furnace-cli, which passes its arguments on in this
// form. What belongs only to furnace-cli, such as --output or --quiet, is refused as unknown.
Options ParseOptions(int argc, char** argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (only_files || a == "-" || a.rfind("--", 0) != 0) {
      o.files.push_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--help") {
      std::cout << kHelp;
      std::exit(0);
    } else if (const auto run = furnace_cli::TakeRunOption(a, o.run)) {
      // An empty text means the option was taken, any other is the reason to refuse it; no value
      // at all lets the next test try.
      if (!run->empty()) Refuse(*run);
    } else if (const auto taken = furnace::TakeSectionHistoryOption(a, o.request)) {
      if (!taken->empty()) Refuse(*taken);
    } else {
      Refuse("unknown option " + a + " (see --help)");
    }
  }
  // Tested before the general check, so a call with no options at all is told about --plot first.
  if (o.request.plot_file.empty()) Refuse("--plot=FILE is needed: the picture to write");
  if (const std::string bad = furnace::CheckSectionHistoryRequest(o.request); !bad.empty())
    Refuse(bad);
  // 0 means the option was not given. furnace-cli passes the separator explicitly, so the
  // environment decides only in a direct call.
  if (o.run.decimal_separator == 0)
    o.run.decimal_separator = furnace::DecimalSeparatorFromEnvironment();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  furnace::LimitMallocArenas();
  // A program can be started with no argv[0] or an empty one; the default name then stays.
  if (argc > 0 && argv[0][0] != '\0') {
    const std::string invoked = argv[0];
    // Keeps what follows the last "/": for "/usr/bin/furnace-plot" it is at index 8, so the name
    // starts at 9. Without a "/" rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
    // text.
    program_name = invoked.substr(invoked.rfind('/') + 1);
  }
  const Options options = ParseOptions(argc, argv);
  auto texts_of_files = RunTextsOfFiles(options.files);
  // Every constants file has to be readable before the first run, as one bad file refuses them
  // all.
  if (const auto* refused = std::get_if<std::string>(&texts_of_files)) Refuse(*refused);
  const std::vector<furnace::FieldTextTable>& runs =
      std::get<std::vector<furnace::FieldTextTable>>(texts_of_files);

  const furnace::RunOptions run_options{options.run.decimal_separator, options.run.engine,
                                       options.run.threads};
  // Passing WriteSectionPicture is what makes this a picture; furnace-cli calls the same function
  // without it for --history. The result is the exit status.
  return furnace::RunSectionHistory(runs, options.request, run_options, &furnace::WriteSectionPicture,
                                    program_name);
}
