/*
 * Takes the options for one section's history, checks how they combine, and runs and writes the
 * result. RunSectionHistory first tries the destination, then takes the earlier runs through one
 * session so that its mode index reaches the last run, records the section there, and sends out a
 * picture or CSV tables. A recording that ended in an error is still written before the error is
 * reported.
 */
#include "cli/section_history_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "engine/model/section_history_csv.h"
#include "engine/numbers/error_display.h"
#include "engine/run/section_recording.h"
#include "report_file/atomic_file_writer.h"

namespace furnace {

namespace {

// The earlier runs matter only for the session's mode index, so their lines are accepted and
// dropped.
class DiscardedLines : public ResultSink {
 public:
  bool AppendLine(std::string) override { return true; }
};

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<std::string> TakeSectionHistoryOption(const std::string& argument,
                                                    SectionHistoryRequest& request) {
  if (argument.rfind("--history=", 0) == 0) {
    const char* digits = argument.c_str() + 10;
    char* end = nullptr;
    const long n = std::strtol(digits, &end, 10);
    // "12a" stops at the a and is refused, as is an empty number, where end stays at digits.
    if (end == digits || *end != '\0' || n < 1 || n > kSectionCount)
      return "--history needs a section number from 1 to " + std::to_string(kSectionCount);
    request.section = static_cast<int>(n);
    return std::string();
  }
  if (argument.rfind("--plot=", 0) == 0) {
    request.plot_file = argument.substr(7);
    return std::string();
  }
  return std::nullopt;
}

std::string CheckSectionHistoryRequest(const SectionHistoryRequest& request) {
  if (request.plot_file.empty()) return {};
  if (request.section == 0) return "--plot needs --history=N, the section to draw";
  if (!request.output_file.empty())
    return "--plot and --output both name where the history goes; give one of them";
  if (!EndsWith(request.plot_file, ".png") && !EndsWith(request.plot_file, ".svg"))
    return "--plot needs a file name ending in .png or .svg";
  return {};
}

int RunSectionHistory(const std::vector<FieldTextTable>& runs, const SectionHistoryRequest& request,
                      const RunOptions& options, SectionPictureWriter draw_picture,
                      const std::string& program) {
  // The tables' file, or the picture's name, is refused before the sections
  // are computed; the picture's own writer opens it again once it is drawn.
  AtomicFileWriter output;
  const auto refused = [&program](const std::string& file, const FileWriteResult& opened) {
    std::cerr << program << ": cannot write " << file << ": " << FileWriteFailureReason(opened)
              << "\n";
    return 2;
  };
  if (!request.plot_file.empty()) {
    // The probe is not written or committed: it finds out whether the name can be opened and is
    // gone before the runs start.
    AtomicFileWriter probe;
    if (const FileWriteResult opened = probe.Open(request.plot_file); !opened.ok())
      return refused(request.plot_file, opened);
  } else if (!request.output_file.empty()) {
    if (const FileWriteResult opened = output.Open(request.output_file); !opened.ok())
      return refused(request.output_file, opened);
  }
  ReportLineEncoder encoder(request.encoding);

  SectionComputation session;
  DiscardedLines discarded;
  // i + 1 < size() avoids size() - 1, which would wrap round for an empty list. runs.back() below
  // still needs at least one run.
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    if (const auto error = session.RunAllSections(runs[i], discarded, options)) {
      std::cerr << ErrorDisplayText(error->message) << "\n";
      return 1;
    }
  }
  // ModeIndex() is read after the loop: with three tables, the recorded third run starts from the
  // index that the first two left.
  const SectionRecording recording =
      RecordSection(runs.back(), request.section, session.ModeIndex(), options);

  int status = 0;
  if (!request.plot_file.empty()) {
    const std::optional<std::string> failure =
        draw_picture != nullptr
            ? draw_picture(recording, runs.back(), options.decimal_separator, request.plot_file)
            : std::optional<std::string>("no picture program");
    if (failure) {
      std::cerr << program << ": cannot write " << request.plot_file << ": " << *failure << "\n";
      status = 1;
    }
  } else {
    const std::string csv = SectionHistoryCsv(recording.history);
    // The table's lines, each with the encoding's line end.
    std::string bytes;
    for (std::size_t start = 0; start < csv.size();) {
      // Each line is cut before its LF because the encoder adds the line end. "a\nb\n" gives a and
      // b; start is then 4, the size, so no empty line follows. A last line without LF runs to the
      // end of the text.
      std::size_t end = csv.find('\n', start);
      if (end == std::string::npos) end = csv.size();
      encoder.AppendLine(std::string_view(csv).substr(start, end - start), bytes);
      start = end + 1;
    }
    if (!request.output_file.empty()) {
      output.Write(bytes);
      if (const FileWriteResult written = output.Commit(); !written.ok()) {
        std::cerr << program << ": cannot write " << request.output_file << ": "
                  << FileWriteFailureReason(written) << "\n";
        return 1;
      }
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
               std::fflush(stdout) != 0) {
      // fwrite may have done no more than fill the stdio buffer, which is why the flush counts
      // too: a full disk can first show there.
      std::cerr << program << ": cannot write the history: " << std::strerror(errno) << "\n";
      return 1;
    }
  }
  // Comes after the output, so the history up to the error is there to look at even though the
  // status is 1.
  if (recording.error) {
    std::cerr << ErrorDisplayText(recording.error->message) << "\n";
    status = 1;
  }
  return status;
}

}  // namespace furnace
