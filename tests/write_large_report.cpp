// A process that writes a large report through the programs' writer, as the
// desktop program's export of 1.txt and "save as" do, for the tests that end
// it by a signal in the middle of the write.
//
// Usage: write_large_report TARGET MEGABYTES
// Exits 0 once TARGET holds the report, 1 when the write failed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report_file/report_file_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_large_report TARGET MEGABYTES\n");
    return 2;
  }
  const std::string line = "Секция 1. Источник=0,00286287478408834.включился=1234,56789";
  // Windows-1251 with CR LF: one byte per character.
  const std::size_t line_bytes = 60;
  const std::size_t count = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024 / line_bytes;
  const furnace::FileWriteResult written = furnace::WriteReportFile(
      argv[1], count, [&line](std::size_t) { return std::string_view(line); },
      furnace::ReportEncoding::Windows1251CrLf);
  if (written.ok()) return 0;
  std::fprintf(stderr, "write_large_report: %s\n", furnace::FileWriteFailureReason(written).c_str());
  return 1;
}
