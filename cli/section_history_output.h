#pragma once
// The look at one section: furnace-cli's --history=N prints section N's
// history and events as comma-separated tables instead of the report;
// --plot=FILE draws them into a PNG or SVG picture, which furnace-plot does.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_computation.h"
#include "engine/run/section_recording.h"

namespace furnace {

struct SectionHistoryRequest {
  int section = 0;        // N from --history=N; 0 when not asked for
  std::string plot_file;  // from --plot=FILE; empty when not asked for
};

// Takes `argument` when it is --history=N or --plot=FILE and fills
// `request`. Returns nullopt when the argument is not one of these, an empty
// string when it was taken, else why it is refused ("--history needs a
// section number from 1 to 42").
std::optional<std::string> TakeSectionHistoryOption(const std::string& argument,
                                                    SectionHistoryRequest& request);

// Why the request as a whole cannot be done (--plot without --history, a
// picture name that is neither .png nor .svg), or an empty string.
std::string CheckSectionHistoryRequest(const SectionHistoryRequest& request);

// Runs `runs` in one session: every run but the last only carries the mode
// counter on (its lines are not printed); the last is computed up to section
// `section` and that section recorded. Nothing when an earlier run ended in
// an error, whose message then went to standard error.
std::optional<SectionRecording> RecordSectionOfLastRun(const std::vector<FieldTextTable>& runs,
                                                       int section, const RunOptions& options);

// RecordSectionOfLastRun, then prints the tables to standard output; an
// error that ended the run goes to standard error. Returns the exit status:
// 0, or 1 when a run ended in an error or the output could not be written.
int RunSectionHistory(const std::vector<FieldTextTable>& runs, const SectionHistoryRequest& request,
                      const RunOptions& options);

}  // namespace furnace
