// furnace-cli: runs the furnace model over sets of constants, without windows.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "regional/locale_decimal_separator.h"
#include "engine/constants/constants_file.h"
#include "engine/numbers/error_display.h"
#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "cli/section_history_output.h"

namespace {

constexpr const char* kHelp =
    "Usage: furnace-cli [OPTION]... [FILE]...\n"
    "Runs the furnace model and prints its report lines, one per line (UTF-8).\n"
    "\n"
    "With no FILE, one run over the default texts of the constants windows\n"
    "(S 100, K 4, A 0,2; every L 10, every T zad 0,3; each section's D).\n"
    "Each FILE (\"-\" for standard input) is a constants file, run one after\n"
    "another in one session, like pressing the compute button again after\n"
    "editing the fields: the mode counter carries over from run to run.\n"
    "\n"
    "Constants file: one NAME=TEXT per line, NAME one of S, K, A, D1..D42,\n"
    "L1..L42, T1..T42; TEXT is the rest of the line, verbatim. Fields not named\n"
    "keep their default text. Empty lines and lines starting with # are ignored.\n"
    "\n"
    "Options:\n"
    "  --decimal-separator=C  the decimal separator (default: from LC_ALL,\n"
    "                         LC_NUMERIC or LANG; \",\" for ru_RU, \".\" for C)\n"
    "  --engine=fast|literal  the evaluation (default fast; literal evaluates\n"
    "                         every term afresh, the reference)\n"
    "  --threads=N            threads of the fast engine (default: every core)\n"
    "  --history=N            instead of the report, print section N's history\n"
    "                         (one row per step: step, StepTime, each point's\n"
    "                         value) and its switch-on events as CSV; the\n"
    "                         sections before N are computed as in the run\n"
    "  --plot=FILE.png|.svg   with --history=N, draw section N into FILE (PNG or\n"
    "                         SVG, without a display) instead of printing it\n"
    "  --help                 this text\n"
    "\n"
    "Exit status: 0 when every run ends normally; 1 when a run ends in an error\n"
    "(its message goes to standard error and the tool stops) or the lines\n"
    "cannot be written; 2 for a bad option or a bad constants file (nothing is\n"
    "run).\n";

// Writes each line to standard output as it is formed. A line that cannot be
// written ends the run; `write_error` keeps why.
class StandardOutputSink : public furnace::ResultSink {
 public:
  bool AppendLine(std::string line) override {
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), stdout) == line.size()) return true;
    write_error = errno;
    return false;
  }
  int write_error = 0;
};

struct Options {
  char decimal_separator = 0;
  furnace::EngineKind engine = furnace::EngineKind::Fast;
  int threads = 0;
  std::vector<std::string> files;
  furnace::SectionHistoryRequest history;
};

[[noreturn]] void Refuse(const std::string& message) {
  std::cerr << "furnace-cli: " << message << "\n";
  std::exit(2);
}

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
    } else if (a.rfind("--decimal-separator=", 0) == 0) {
      const std::string value = a.substr(20);
      if (value.size() != 1) Refuse("--decimal-separator needs one ASCII character");
      o.decimal_separator = value[0];
    } else if (a == "--engine=fast") {
      o.engine = furnace::EngineKind::Fast;
    } else if (a == "--engine=literal") {
      o.engine = furnace::EngineKind::Literal;
    } else if (const auto taken = furnace::TakeSectionHistoryOption(a, o.history)) {
      if (!taken->empty()) Refuse(*taken);
    } else if (a.rfind("--threads=", 0) == 0) {
      char* end = nullptr;
      const long n = std::strtol(a.c_str() + 10, &end, 10);
      if (end == a.c_str() + 10 || *end != '\0' || n < 1 || n > 1024)
        Refuse("--threads needs a number from 1 to 1024");
      o.threads = static_cast<int>(n);
    } else {
      Refuse("unknown option " + a + " (see --help)");
    }
  }
  if (const std::string bad = furnace::CheckSectionHistoryRequest(o.history); !bad.empty())
    Refuse(bad);
  if (o.decimal_separator == 0) o.decimal_separator = furnace::DecimalSeparatorFromEnvironment();
  return o;
}

std::string ReadWhole(const std::string& file) {
  if (file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) Refuse("cannot read " + file + ": a directory");
  std::ifstream in(file, std::ios::binary);
  if (!in) Refuse("cannot read " + file);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);

  // Every file is read and checked before the first run.
  std::vector<furnace::FieldTextTable> runs;
  if (options.files.empty()) runs.emplace_back();
  for (const std::string& file : options.files) {
    const auto parsed = furnace::ParseConstantsFile(ReadWhole(file));
    if (const auto* bad = std::get_if<furnace::ConstantsFileError>(&parsed))
      Refuse(file + ":" + std::to_string(bad->line) + ": " + bad->reason);
    furnace::FieldTextTable& table = runs.emplace_back();
    furnace::ApplyConstants(std::get<std::vector<furnace::ConstantsAssignment>>(parsed), table);
  }

  const furnace::RunOptions run_options{options.decimal_separator, options.engine, options.threads};
  if (options.history.section != 0)
    return furnace::RunSectionHistory(runs, options.history, run_options);
  furnace::SectionComputation computation;
  StandardOutputSink sink;
  for (const furnace::FieldTextTable& texts : runs) {
    const std::optional<furnace::RunError> error =
        computation.RunAllSections(texts, sink, run_options);
    if (std::fflush(stdout) != 0 && sink.write_error == 0) sink.write_error = errno;
    if (sink.write_error != 0) {
      std::cerr << "furnace-cli: cannot write the report lines: "
                << std::strerror(sink.write_error) << "\n";
      return 1;
    }
    if (error) {
      std::cerr << furnace::ErrorDisplayText(error->message) << "\n";
      return 1;
    }
  }
  return 0;
}
