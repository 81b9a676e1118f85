#pragma once
// Writing the results list to a text file in Windows-1251 with CR LF line
// ends. Plain C++ over POSIX and iconv, no Qt, so tests can call it directly.

#include <string>
#include <vector>

#include "ui/line_sequence.h"

namespace furnace {

struct ExportResult {
  enum class Status {
    Written,
    // The file could not be opened; nothing was written and an existing file
    // was left as it was.
    OpenFailed,
    // Writing, cutting or closing failed; the file is released and holds
    // what was written before the failure.
    WriteFailed,
  };
  Status status = Status::Written;
  int error_number = 0;  // errno of the failure
};

// Writes every line of `lines`, in order, to `path`: each line converted from
// UTF-8 to Windows-1251 (a character the code page lacks becomes "?"),
// followed by CR LF; nothing else. The file is created if missing and cut to
// 0 bytes once it is open (an existing file is never cut when the open
// fails). Example: {"Секция 1"} -> bytes D1 E5 EA F6 E8 FF 20 31 0D 0A.
ExportResult ExportResultsFile(const LineSequence& lines, const std::string& path);
ExportResult ExportResultsFile(const std::vector<std::string>& lines, const std::string& path);

// The text shown for an input/output error: ENOSPC (and EDQUOT) "Disk full",
// EACCES and EPERM "File access denied", EMFILE and ENFILE "Too many open
// files", ENOENT "File not found", any other "I/O error N" with the number.
std::string IoErrorText(int error_number);

}  // namespace furnace
