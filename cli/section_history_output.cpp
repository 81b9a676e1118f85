#include "cli/section_history_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "engine/model/section_history_csv.h"
#include "engine/numbers/error_display.h"

namespace furnace {

namespace {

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
  if (!EndsWith(request.plot_file, ".png") && !EndsWith(request.plot_file, ".svg"))
    return "--plot needs a file name ending in .png or .svg";
  return {};
}

std::optional<SectionRecording> RecordSectionOfLastRun(const std::vector<FieldTextTable>& runs,
                                                       int section, const RunOptions& options) {
  SectionComputation session;
  DiscardedLines discarded;
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    if (const auto error = session.RunAllSections(runs[i], discarded, options)) {
      std::cerr << ErrorDisplayText(error->message) << "\n";
      return std::nullopt;
    }
  }
  return RecordSection(runs.back(), section, session.ModeIndex(), options);
}

int RunSectionHistory(const std::vector<FieldTextTable>& runs, const SectionHistoryRequest& request,
                      const RunOptions& options) {
  const std::optional<SectionRecording> recording =
      RecordSectionOfLastRun(runs, request.section, options);
  if (!recording) return 1;
  const std::string csv = SectionHistoryCsv(recording->history);
  if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0) {
    std::cerr << "furnace-cli: cannot write the history: " << std::strerror(errno) << "\n";
    return 1;
  }
  if (recording->error) {
    std::cerr << ErrorDisplayText(recording->error->message) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace furnace
