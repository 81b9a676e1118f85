// furnace-cli: runs the furnace model over sets of constants, without windows.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/run_texts.h"
#include "cli/terminal_text.h"
#include "cli/constants_dump.h"
#include "cli/report_output.h"
#include "cli/run_error_field.h"
#include "cli/interrupt_stop.h"
#include "cli/run_progress.h"
#include "regional/locale_decimal_separator.h"
#include "engine/constants/printable_text.h"
#include "engine/numbers/error_display.h"
#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "engine/run/malloc_arenas.h"
#include "cli/section_history_output.h"
#include "cli/study_output.h"
#include "cli/picture_program.h"
#include "cli/report_comparison.h"
#include "cli/run_choice.h"

#ifndef FURNACE_VERSION
#error "FURNACE_VERSION: the project's version, set by the build"
#endif

namespace {

// The 129 texts named under --dump-constants are S, K and A plus D, L and T for each of 42
// sections: 3 + 3 * 42 = 129. A backslash meant for the reader is doubled here, so "\\x1b" prints
// as \x1b.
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
    "A leading UTF-8 byte-order mark is skipped. A file holds at most 16 MB;\n"
    "one that cannot be read, or \"-\" named twice, is a bad constants file.\n"
    "Control characters in the tool's messages are shown escaped (\\x1b), in a\n"
    "run's message only when standard error is a terminal.\n"
    "\n"
    "Options:\n"
    "  --decimal-separator=C  the decimal separator: one printable ASCII\n"
    "                         character, not a digit, +, -, E or e (default:\n"
    "                         from LC_ALL, LC_NUMERIC or LANG; \",\" for ru_RU,\n"
    "                         \".\" for C)\n"
    "  --engine=fast|literal  the evaluation (default fast; literal evaluates\n"
    "                         every term afresh, the reference)\n"
    "  --threads=N            threads of the fast engine (default: every core)\n"
    "  --output=FILE          write the report lines (or the --history CSV) to FILE\n"
    "                         instead of standard output; FILE is replaced only\n"
    "                         once the tool is done, and only a regular file or\n"
    "                         a new name is written (no FIFO, device, directory)\n"
    "  --encoding=utf-8|cp1251  the report's encoding: UTF-8 with LF (default) or\n"
    "                         Windows-1251 with CR LF, the bytes of 1.txt; for\n"
    "                         --history, the line ends of the CSV\n"
    "  --dump-constants       print the 129 texts a run would use (the defaults\n"
    "                         and at most one FILE's texts) as a constants file,\n"
    "                         to standard output or --output; nothing is run\n"
    "  --quiet                no progress line on standard error (shown when\n"
    "                         it is a terminal and a run lasts over a second)\n"
    "  --history=N            instead of the report, print section N's history\n"
    "                         (one row per step: step, StepTime, each point's\n"
    "                         value) and its switch-on events as CSV; the\n"
    "                         sections before N are computed as in the run\n"
    "  --plot=FILE.png|.svg   with --history=N, draw section N into FILE (PNG or\n"
    "                         SVG, without a display) instead of printing it;\n"
    "                         not with --output; furnace-plot, installed beside\n"
    "                         furnace-cli, draws it\n"
    "  --compare=FILE         run once (at most one constants FILE) and compare\n"
    "                         the lines with the results file FILE saved earlier\n"
    "                         (1.txt, Windows-1251 with CR LF, or UTF-8 with LF;\n"
    "                         detected), section by section; a file that holds\n"
    "                         several runs is compared by its last one (a new run\n"
    "                         begins where the section number goes down). Prints\n"
    "                         each differing section and a closing line instead\n"
    "                         of the report; exit status 0 identical, 1 differ,\n"
    "                         2 trouble (FILE unreadable or not a results file,\n"
    "                         a bad option); a run that ends in an error is\n"
    "                         compared by the lines it produced\n"
    "  --sweep=NAME=LIST      a parameter study: one run per value of LIST for\n"
    "                         the constant NAME (S, K, A; D, L, T of every\n"
    "                         section, or D5, L5, T5 of one), over the defaults\n"
    "                         or one FILE, each from mode counter 0, several at\n"
    "                         once (--threads); prints one CSV row per value and\n"
    "                         section (lines, first source and switch-on time,\n"
    "                         earliest and latest time, a digest of the lines,\n"
    "                         the run's error), keyed by the value's number.\n"
    "                         LIST: 4,8,16 (split at ; when it has one: 0,1;0,2)\n"
    "                         or FROM:TO:STEP (4:400:4). A value whose run ends\n"
    "                         in an error has it in its rows; the study goes on\n"
    "  --part=I/N             with --sweep, compute only every N-th value from\n"
    "                         the I-th (the header comes with part 1 only); the\n"
    "                         parts sorted by value and section give the whole:\n"
    "                           furnace-cli --sweep=K=4:400:4 --part=$I/8 \\\n"
    "                             --output=part-$I.csv   (I = 1..8, anywhere)\n"
    "                           LC_ALL=C sort -t, -k1,1n -k2,2n part-*.csv \\\n"
    "                             > study.csv\n"
    "  --help                 this text\n"
    "  --version              the tool's name and version\n"
    "\n"
    "Exit status: 0 when every run ends normally; 1 when a run ends in an error\n"
    "(its message goes to standard error as the last line, after a line naming\n"
    "the field for a text that does not parse, and the tool stops) or the lines\n"
    "cannot be written; 2 for a bad option, a bad constants file or an --output\n"
    "or --plot file that cannot be written (nothing is run); 130 when Ctrl-C\n"
    "stopped the run at its next step (the lines written so far are complete; a\n"
    "second Ctrl-C ends the tool at once); 143 and 129 when SIGTERM or SIGHUP\n"
    "stopped it the same way.\n";

// Counts the lines for the progress line, and clears that line before a
// report line goes to the same terminal.
class ProgressSink : public furnace::ResultSink {
 public:
  // Both references are kept, not copied, so the sink and the progress object must outlive this
  // one. The callers declare it after them, in the same block as the progress object.
  ProgressSink(furnace::ResultSink& out, furnace_cli::RunProgress& progress)
      : out_(out), progress_(progress) {}
  // The progress line is cleared first, since the wrapped sink may write to the same terminal at
  // once. A line is counted before it is passed on, so one the sink refuses is counted too; the
  // sink's own answer goes back to the run.
  bool AppendLine(std::string line) override {
    if (progress_.SharesTerminalWithOutput()) progress_.BeforeOutput();
    progress_.LineWritten();
    return out_.AppendLine(std::move(line));
  }

 private:
  furnace::ResultSink& out_;
  furnace_cli::RunProgress& progress_;
};

struct Options {
  furnace_cli::RunChoice run;
  bool quiet = false;
  std::vector<std::string> files;
  bool dump_constants = false;
  std::string output;
  furnace::ReportEncoding encoding = furnace::ReportEncoding::Utf8Lf;
  furnace::SectionHistoryRequest history;
  furnace_cli::SweepRequest sweep;
  std::string compare;  // --compare=FILE
};

// Keeps the run's lines for --compare.
class KeptLines : public furnace::ResultSink {
 public:
  // Accepts every line, so a run is never cut short by this sink; the whole report stays in memory
  // until the comparison.
  bool AppendLine(std::string line) override {
    lines.push_back(std::move(line));
    return true;
  }
  std::vector<std::string> lines;
};

// Status 2 promises that nothing was run, so call this only before the first run starts. std::exit
// does not destroy the caller's local objects. The message may quote an argument or a path, hence
// PrintableText.
[[noreturn]] void Refuse(const std::string& message) {
  std::cerr << "furnace-cli: " << furnace::PrintableText(message) << "\n";
  std::exit(2);
}

// Reads the arguments once from left to right, then checks combinations after the loop, so the
// order of the options does not matter to those checks. --help and --version act where they stand:
// a bad option before them is refused first, one after them is never looked at. For the options
// stored here directly, a repeated one overwrites the earlier value.
Options ParseOptions(int argc, char** argv) {
  Options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // rfind with position 0 matches only at the start of the text. An argument with a single dash,
    // such as "-x", is therefore a file name, and after "--" even "--help" is one.
    if (only_files || a == "-" || a.rfind("--", 0) != 0) {
      o.files.push_back(a);
    } else if (a == "--") {
      only_files = true;
    } else if (a == "--help") {
      std::cout << kHelp;
      std::exit(0);
    } else if (a == "--version") {
      std::cout << "furnace-cli " FURNACE_VERSION "\n";
      std::exit(0);
    } else if (const auto run = furnace_cli::TakeRunOption(a, o.run)) {
      // The Take functions answer in three ways: nothing when the option is not theirs, so the
      // chain goes on; an empty text when they took it; otherwise the reason to refuse it.
      if (!run->empty()) Refuse(*run);
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (const auto taken = furnace::TakeSectionHistoryOption(a, o.history)) {
      if (!taken->empty()) Refuse(*taken);
    } else if (const auto sweep = furnace_cli::TakeSweepOption(a, o.sweep)) {
      if (!sweep->empty()) Refuse(*sweep);
    } else if (a == "--dump-constants") {
      o.dump_constants = true;
    } else if (a.rfind("--output=", 0) == 0 && a.size() > 9) {
      // "--output=" is 9 characters long, so "--output=a.csv" gives "a.csv". With nothing after
      // the "=" the size test fails and the argument ends up refused as an unknown option.
      o.output = a.substr(9);
    } else if (a.rfind("--compare=", 0) == 0 && a.size() > 10) {
      o.compare = a.substr(10);
    } else if (a == "--encoding=utf-8" || a == "--encoding=cp1251") {
      // Just the two exact spellings tested above get here, so whatever is not utf-8 is cp1251.
      o.encoding = a == "--encoding=utf-8" ? furnace::ReportEncoding::Utf8Lf
                                           : furnace::ReportEncoding::Windows1251CrLf;
    } else {
      Refuse("unknown option " + a + " (see --help)");
    }
  }
  if (o.dump_constants && o.files.size() > 1) Refuse("--dump-constants takes at most one FILE");
  // The history request carries its own copy of the output file and the encoding, because
  // RunSectionHistory is given the request and not these Options. Both must be filled in before
  // the check below, which could not see --output otherwise.
  o.history.output_file = o.output;
  o.history.encoding = o.encoding;
  if (const std::string bad = furnace::CheckSectionHistoryRequest(o.history); !bad.empty())
    Refuse(bad);
  if (const std::string bad = furnace_cli::CheckSweepRequest(o.sweep); !bad.empty()) Refuse(bad);
  // main tries the modes one after another and returns from the first that applies, so without
  // this refusal a second mode would be dropped silently. --output stays allowed, as RunSweep
  // takes it.
  if (!o.sweep.name.empty() && (o.files.size() > 1 || o.dump_constants || o.history.section != 0 ||
                                 !o.compare.empty()))
    Refuse("--sweep takes at most one FILE, and no --dump-constants, --history or --compare");
  // A comparison covers one run and prints to standard output, so a second FILE or an --output
  // would have no effect. --sweep is missing here because the check above already refuses the
  // pair.
  if (!o.compare.empty() && (o.files.size() > 1 || o.dump_constants || !o.output.empty() ||
                             o.history.section != 0))
    Refuse("--compare takes at most one FILE and no --output, --history or --dump-constants");
  // 0 stands for "no --decimal-separator given". With LC_ALL and LC_NUMERIC unset or empty and
  // LANG=ru_RU.UTF-8, the name is cut to "ru_RU", its language "ru" is in the comma list and the
  // result is ','. de_CH gives '.', since the full-stop territories are looked up first.
  if (o.run.decimal_separator == 0)
    o.run.decimal_separator = furnace::DecimalSeparatorFromEnvironment();
  return o;
}

// --compare: one run, its lines kept, then compared with the saved file.
int CompareRun(const furnace::FieldTextTable& texts, const Options& options,
               furnace::RunOptions run_options) {
  // The saved file is read before the run, so an unreadable one is reported without computing
  // anything. Its refusal text already has the path escaped.
  auto saved = furnace_cli::ReadReportToCompare(options.compare);
  if (const auto* refused = std::get_if<std::string>(&saved)) {
    std::cerr << "furnace-cli: " << *refused << "\n";
    return furnace_cli::kCompareTrouble;
  }
  furnace::SectionComputation computation;
  // Installed only after the file has been read: until here Ctrl-C still ends the tool at once.
  furnace_cli::StopOnInterrupt();
  run_options.stop = &furnace_cli::InterruptStop();
  KeptLines kept;
  // Declared outside the block so that it outlives the progress object, which is gone before any
  // message below is written. run_options.observer dangles after the block; this copy of the
  // options is not used again.
  std::optional<furnace::RunError> error;
  {
    furnace_cli::RunProgress progress(!options.quiet);
    ProgressSink counted(kept, progress);
    run_options.observer = &progress;
    error = computation.RunAllSections(texts, counted, run_options);
  }
  // The flag is looked at as well as the error, because a signal can arrive after the run's last
  // check of it. An interrupted run is not compared: its missing lines would show up as
  // differences.
  if ((error && error->stopped) || furnace_cli::InterruptStop().load())
    return furnace_cli::InterruptedStatus();
  // An error does not end the comparison. The lines produced before it are still compared and the
  // exit status is the comparison's, so a run that fails just as the saved one did can return 0.
  if (error) {
    if (error->field) std::cerr << RunErrorFieldLine(*error->field) << "\n";
    std::cerr << ForStandardError(furnace::ErrorDisplayText(error->message)) << "\n";
  }
  return furnace_cli::CompareWithSavedReport(kept.lines, std::get<furnace::SavedReport>(saved),
                                             options.compare, options.run.decimal_separator, std::cout,
                                             std::cerr);
}

}  // namespace

// Tries the modes in a fixed order: picture, constants dump, sweep, history, comparison, plain
// report. The picture comes before any file is read, since a "-" read here would leave no standard
// input for furnace-plot. StartPictureProgram returns only when it failed, so its result goes
// straight into the refusal. A --dump-constants beside --plot skips the picture program.
int main(int argc, char** argv) {
  furnace::LimitMallocArenas();
  const Options options = ParseOptions(argc, argv);
  // furnace-plot draws the picture, reading the files itself.
  if (!options.history.plot_file.empty() && !options.dump_constants)
    Refuse("--plot needs the picture program: " +
           StartPictureProgram(options.history, options.run.decimal_separator, options.run.engine,
                               options.run.threads, options.files));

  // Every file is read and checked before the first run.
  auto texts_of_files = RunTextsOfFiles(options.files);
  if (const auto* refused = std::get_if<std::string>(&texts_of_files)) Refuse(*refused);
  // Refers into texts_of_files, which must stay alive and unchanged until main returns. The code
  // below calls front() and back(), so it relies on at least one table being there even when no
  // FILE is named.
  const std::vector<furnace::FieldTextTable>& runs =
      std::get<std::vector<furnace::FieldTextTable>>(texts_of_files);

  // front() is the only table here, as ParseOptions refuses a second FILE; the same holds for the
  // sweep and the comparison below.
  if (options.dump_constants) return DumpConstants(runs.front(), options.output);

  // The stop flag and the observer are not set yet. The sweep and the history get the options as
  // they are here; CompareRun sets both in its own copy, and the report loop sets them below.
  furnace::RunOptions run_options{options.run.decimal_separator, options.run.engine,
                                 options.run.threads};
  if (!options.sweep.name.empty())
    return furnace_cli::RunSweep(runs.front(), options.sweep, run_options, options.output,
                                 options.encoding);
  if (options.history.section != 0)
    return furnace::RunSectionHistory(runs, options.history, run_options);

  if (!options.compare.empty()) return CompareRun(runs.front(), options, run_options);

  // One sink serves all runs, so the reports of several files follow one another in a single
  // output. The file is opened before the first run, so that a path that cannot be written is
  // refused with status 2 and no time is lost.
  ReportOutput sink(options.encoding);
  if (!options.output.empty())
    if (const std::string refused = sink.OpenFile(options.output); !refused.empty())
      Refuse(refused);
  // Shared by all the runs, since the mode counter carries over from file to file; a new object
  // inside the loop would start it afresh.
  furnace::SectionComputation computation;
  furnace_cli::StopOnInterrupt();
  run_options.stop = &furnace_cli::InterruptStop();
  for (const furnace::FieldTextTable& texts : runs) {
    std::optional<furnace::RunError> error;
    {
      // Each run gets its own progress object, which ends with this block, before the report is
      // finished and messages are written.
      furnace_cli::RunProgress progress(!options.quiet);
      ProgressSink counted(sink, progress);
      run_options.observer = &progress;
      error = computation.RunAllSections(texts, counted, run_options);
      // The progress object ends at the brace below while run_options lives on into the next run,
      // so the pointer must not stay behind.
      run_options.observer = nullptr;
    }
    // True also when the signal came too late for the run to notice; the next file is then not
    // started.
    const bool interrupted = (error && error->stopped) || furnace_cli::InterruptStop().load();
    // The lines before an error or a stop are kept, in the file as on
    // standard output.
    if (error || interrupted || &texts == &runs.back()) {
      // Reached once per invocation: on an error, a stop or the last table, and each of these
      // leaves the loop. With three files and an error in the second, the lines of the first two
      // are kept and the third is not run. The last table is recognised by its address, so equal
      // texts earlier do not end the output too soon. A failure to write takes precedence: it
      // returns 1 without the run's own message or the interrupt status.
      if (const std::string failed = sink.Finish(); !failed.empty()) {
        std::cerr << "furnace-cli: " << failed << "\n";
        return 1;
      }
    }
    // Comes before the error branch, so a stopped run gives its signal's status, 130 for SIGINT,
    // and prints no error message.
    if (interrupted) return furnace_cli::InterruptedStatus();
    if (error) {
      // The field line goes first because the help text promises the run's message as the last
      // line on standard error.
      if (error->field) std::cerr << RunErrorFieldLine(*error->field) << "\n";
      std::cerr << ForStandardError(furnace::ErrorDisplayText(error->message)) << "\n";
      return 1;
    }
  }
  return 0;
}
