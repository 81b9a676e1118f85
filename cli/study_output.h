#pragma once
// furnace-cli's parameter study: --sweep=NAME=LIST runs the constant NAME
// over the values of LIST, one whole run per value, and writes one CSV row
// per value and section; --part=I/N computes only every N-th value from the
// I-th, for a study spread over machines.

#include <cstddef>
#include <optional>
#include <string>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "report_file/report_encoding.h"

namespace furnace_cli {

struct SweepRequest {
  std::string name;  // NAME of --sweep=NAME=LIST; empty when not asked for
  std::string list;  // LIST, read once the decimal separator is known
  std::size_t part = 1, parts = 1;  // from --part=I/N
  bool part_given = false;
};

// Takes `argument` when it is --sweep=NAME=LIST or --part=I/N and fills
// `request`. Returns nullopt when the argument is neither, an empty string
// when it was taken, else why it is refused ("--sweep needs NAME=LIST, NAME
// one of S, K, A, D, L, T, D1..D42, L1..L42, T1..T42").
std::optional<std::string> TakeSweepOption(const std::string& argument, SweepRequest& request);

// Why the request cannot be done (--part without --sweep), or an empty text.
std::string CheckSweepRequest(const SweepRequest& request);

// Runs the study over `base` (the defaults, or one FILE's texts) from mode
// counter 0, the counter of a session's first run, on `threads` runs at once
// (0: every core), and writes the CSV (the header only for part 1) to
// standard output or `output`, replaced once the tool is done. A value
// whose run ends in an error is reported in its rows and the study goes on.
// Returns the exit status: 0; 1 when the rows cannot be written; 2 for a bad
// list or an output that cannot be opened (nothing is run); that of
// InterruptedStatus() when Ctrl-C, SIGTERM or SIGHUP stopped the study (the
// rows written, in order, are complete).
int RunSweep(const furnace::FieldTextTable& base, const SweepRequest& request,
             const furnace::RunOptions& options, const std::string& output,
             furnace::ReportEncoding encoding);

}  // namespace furnace_cli
