/*
 * Passes report lines one at a time through the encoder to an atomic writer, so the whole report
 * is never gathered here.
 */
#include "report_file/report_file_writer.h"

#include <cerrno>

namespace furnace {

FileWriteResult WriteReportFile(const std::string& path, std::size_t count,
                                const std::function<std::string_view(std::size_t)>& line,
                                ReportEncoding encoding) {
  ReportLineEncoder encoder(encoding);
  AtomicFileWriter writer;
  if (const FileWriteResult opened = writer.Open(path); !opened.ok()) return opened;
  // The writer gathers the bytes into large writes.
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    bytes.clear();
    encoder.AppendLine(line(i), bytes);
    // Only leaves the loop: Commit() is still called after a failed write, because it is what
    // hands the error back to the caller.
    if (!writer.Write(bytes)) break;
  }
  return writer.Commit();
}

FileWriteResult WriteReportFile(const std::string& path, const std::vector<std::string>& lines,
                                ReportEncoding encoding) {
  return WriteReportFile(
      path, lines.size(), [&lines](std::size_t i) { return std::string_view(lines[i]); },
      encoding);
}

}  // namespace furnace
