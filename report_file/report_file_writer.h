#pragma once
// Writing a whole report, line by line, to a file that is replaced
// atomically.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report_file/atomic_file_writer.h"
#include "report_file/report_encoding.h"

namespace furnace {

// Writes lines 0..count-1 (`line(i)` gives line i, UTF-8 without line end),
// each followed by the encoding's line end and nothing else, to `path`,
// replacing the file only when all are written (see AtomicFileWriter). An
// empty report gives an empty file.
// Example: {"a=1,5", ""} in Windows-1251 -> "a=1,5\r\n\r\n".
FileWriteResult WriteReportFile(const std::string& path, std::size_t count,
                                const std::function<std::string_view(std::size_t)>& line,
                                ReportEncoding encoding);

FileWriteResult WriteReportFile(const std::string& path, const std::vector<std::string>& lines,
                                ReportEncoding encoding);

}  // namespace furnace
