/*
 * Hands the results lines to the report file writer in one fixed encoding, and separately turns
 * errno values into short texts for the user.
 */
#include "ui/list/results_export.h"

#include <cerrno>

#include "report_file/report_file_writer.h"

namespace furnace {

ExportResult ExportResultsFile(const std::vector<std::string>& lines, const std::string& path) {
  return WriteReportFile(path, lines, ReportEncoding::Windows1251CrLf);
}

ExportResult ExportResultsFile(const LineSequence& lines, const std::string& path) {
  // Lines are fetched by index through the callback, so a long sequence is not first copied into a
  // vector of strings.
  return WriteReportFile(
      path, lines.size(), [&lines](std::size_t i) { return lines[i]; },
      ReportEncoding::Windows1251CrLf);
}

std::string IoErrorText(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EACCES:
    case EPERM:
      return "File access denied";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case ENOENT:
      return "File not found";
    default:
      return "I/O error " + std::to_string(error_number);
  }
}

}  // namespace furnace
