/*
 * Takes the sweep and part options and runs a parameter study whose CSV rows go to a ReportOutput
 * as they arrive. RunSweep parses the value list and opens the output before anything is computed,
 * then sets up the interrupt flag and runs the variants. Finish follows whether the study
 * completed, was stopped or could not write. A failure to write decides the exit status ahead of
 * an interruption.
 */
#include "cli/study_output.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <variant>
#include <vector>

#include "cli/interrupt_stop.h"
#include "cli/report_output.h"
#include "engine/constants/printable_text.h"
#include "engine/study/parameter_study.h"
#include "engine/study/study_csv.h"

namespace furnace_cli {

namespace {

std::optional<std::size_t> WholeNumber(const std::string& text) {
  // Digits alone are taken, so signs and blanks are refused, and the limit of 12 digits keeps the
  // value far below the overflow of strtoull.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<std::size_t>(std::strtoull(text.c_str(), nullptr, 10));
}

}  // namespace

std::optional<std::string> TakeSweepOption(const std::string& argument, SweepRequest& request) {
  if (argument.rfind("--sweep=", 0) == 0) {
    const std::string rest = argument.substr(8);
    // The first "=" after the prefix ends the name: "D5=10" gives D5 and 10. The list is stored
    // here without a check.
    const std::size_t equals = rest.find('=');
    if (equals == std::string::npos || !furnace::ParseStudyParameter(rest.substr(0, equals)))
      return std::string(
          "--sweep needs NAME=LIST, NAME one of S, K, A, D, L, T, D1..D42, L1..L42, T1..T42");
    request.name = rest.substr(0, equals);
    request.list = rest.substr(equals + 1);
    return std::string();
  }
  if (argument.rfind("--part=", 0) == 0) {
    const std::string rest = argument.substr(7);
    const std::size_t slash = rest.find('/');
    // Without a slash, substr takes the whole text as I, but n stays empty and the argument is
    // refused. "3/2" has two good numbers and fails on I <= N.
    const auto i = WholeNumber(rest.substr(0, slash));
    const auto n = slash == std::string::npos ? std::nullopt : WholeNumber(rest.substr(slash + 1));
    if (!i || !n || *i < 1 || *i > *n) return std::string("--part needs I/N with 1 <= I <= N");
    request.part = *i;
    request.parts = *n;
    request.part_given = true;
    return std::string();
  }
  return std::nullopt;
}

std::string CheckSweepRequest(const SweepRequest& request) {
  if (request.part_given && request.name.empty()) return "--part needs --sweep";
  return {};
}

int RunSweep(const furnace::FieldTextTable& base, const SweepRequest& request,
             const furnace::RunOptions& options, const std::string& output,
             furnace::ReportEncoding encoding) {
  // The result is dereferenced without a test, so the name must already have passed
  // TakeSweepOption; a request with an empty name must not come here.
  const furnace::StudyParameter parameter = *furnace::ParseStudyParameter(request.name);
  auto parsed = furnace::ParseStudyValues(request.list, options.decimal_separator);
  if (const auto* refused = std::get_if<std::string>(&parsed)) {
    std::cerr << "furnace-cli: --sweep=" << furnace::PrintableText(request.name) << ": "
              << *refused << "\n";
    return 2;
  }
  const std::vector<std::string>& values = std::get<std::vector<std::string>>(parsed);

  ReportOutput sink(encoding);
  if (!output.empty())
    if (const std::string refused = sink.OpenFile(output); !refused.empty()) {
      std::cerr << "furnace-cli: " << furnace::PrintableText(refused) << "\n";
      return 2;
    }
  // The rows go to the sink one by one, each a "line" of the report file.
  auto write = [&sink](const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
      const std::size_t end = text.find('\n', begin);
      // The row goes without its LF because AppendLine adds the line end of the chosen encoding.
      if (!sink.AppendLine(text.substr(begin, end - begin))) return false;
      begin = end + 1;
    }
    return true;
  };
  // Part 1 alone carries the header, so the parts put together have it once. For the other parts
  // nothing is written yet and this is simply true.
  bool written = request.part != 1 || write(furnace::StudyCsvHeader(parameter));

  furnace::StudyOptions study;
  study.decimal_separator = options.decimal_separator;
  study.engine = options.engine;
  study.threads = options.threads;
  study.mode_index = 0;
  study.part = request.part;
  study.parts = request.parts;
  StopOnInterrupt();
  study.stop = &InterruptStop();
  bool complete = true;
  if (written) {
    try {
      complete = furnace::RunParameterStudy(
          base, parameter, values, study, [&](const furnace::StudyVariant& variant) {
            // The callback has no return value, so a failed write leaves the study as an
            // exception, caught below.
            if (!write(furnace::StudyCsvRows(variant, options.decimal_separator)))
              throw std::runtime_error("rows not written");
          });
    } catch (const std::runtime_error&) {
      // The sink has kept why; Finish() says it.
    }
  }
  // Also reached after an interruption, so that the rows written up to then are put in place.
  const std::string finished = sink.Finish();
  if (!finished.empty()) {
    std::cerr << "furnace-cli: " << finished << "\n";
    return 1;
  }
  // The flag is tested as well as complete: a signal that arrives once the last value is done
  // still gives the interrupted status.
  if (!complete || InterruptStop().load()) return InterruptedStatus();
  return 0;
}

}  // namespace furnace_cli
