#pragma once
// The look at one section: furnace-cli's --history=N prints section N's
// history and events as comma-separated tables instead of the report;
// --plot=FILE draws them into a PNG or SVG picture, which furnace-plot does.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/constants/field_text_table.h"
#include "engine/model/field_texts.h"
#include "engine/run/section_computation.h"
#include "engine/run/section_recording.h"
#include "report_file/report_encoding.h"

namespace furnace {

struct SectionHistoryRequest {
  int section = 0;        // N from --history=N; 0 when not asked for
  std::string plot_file;  // from --plot=FILE; empty when not asked for
  // From --output and --encoding: where the tables go instead of standard
  // output, and their line ends (CR LF for cp1251).
  std::string output_file;
  ReportEncoding encoding = ReportEncoding::Utf8Lf;
};

// Takes `argument` when it is --history=N or --plot=FILE and fills
// `request`. Returns nullopt when the argument is not one of these, an empty
// string when it was taken, else why it is refused ("--history needs a
// section number from 1 to 42").
std::optional<std::string> TakeSectionHistoryOption(const std::string& argument,
                                                    SectionHistoryRequest& request);

// Why the request as a whole cannot be done (--plot without --history, a
// picture name that is neither .png nor .svg, --plot with --output), or an
// empty string.
std::string CheckSectionHistoryRequest(const SectionHistoryRequest& request);

// Draws `recording` (the run read `texts`) into the picture `path`; why it
// could not be written, if it could not.
using SectionPictureWriter = std::optional<std::string> (*)(const SectionRecording& recording,
                                                            const FieldTexts& texts,
                                                            char decimal_separator,
                                                            const std::string& path);

// Runs `runs` in one session: every run but the last only carries the mode
// counter on (its lines are not printed); the last is computed up to section
// N and that section recorded. Prints the tables to standard output or
// writes them to the output file (in the request's encoding), or writes the
// picture with `draw_picture`; an error that ended the run goes to standard
// error. The output file or picture is checked before anything runs. Returns
// the exit status: 0; 1 when a run ended in an error or the output could not
// be written (or a picture is asked for without `draw_picture`); 2 when the
// output file or picture cannot be opened (nothing is run). Messages start
// with `program` and ": ".
int RunSectionHistory(const std::vector<FieldTextTable>& runs, const SectionHistoryRequest& request,
                      const RunOptions& options, SectionPictureWriter draw_picture = nullptr,
                      const std::string& program = "furnace-cli");

}  // namespace furnace
