#pragma once
// Writing the results list to a text file in Windows-1251 with CR LF line
// ends, replacing the file only once every line is written. Plain C++, no Qt,
// so tests can call it directly.

#include <string>
#include <vector>

#include "report_file/atomic_file_writer.h"
#include "ui/list/line_sequence.h"

namespace furnace {

// Written, OpenFailed (nothing written, an existing file left as it was) or
// WriteFailed (the old file kept), with the errno of a failure.
using ExportResult = FileWriteResult;

// Writes every line of `lines`, in order, to `path`: each line converted from
// UTF-8 to Windows-1251 (a character the code page lacks becomes "?"),
// followed by CR LF; nothing else. The new content replaces the file only
// when all of it is written; a directory, FIFO or device at `path` is
// refused as an open failure, a symbolic link is followed to its file.
// Example: {"Секция 1"} -> bytes D1 E5 EA F6 E8 FF 20 31 0D 0A.
ExportResult ExportResultsFile(const LineSequence& lines, const std::string& path);
ExportResult ExportResultsFile(const std::vector<std::string>& lines, const std::string& path);

// The text shown for an input/output error: ENOSPC (and EDQUOT) "Disk full",
// EACCES and EPERM "File access denied", EMFILE and ENFILE "Too many open
// files", ENOENT "File not found", any other "I/O error N" with the number.
std::string IoErrorText(int error_number);

}  // namespace furnace
