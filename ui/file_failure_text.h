#pragma once
// What the user sees when a file the program writes cannot be written: the
// texts of the export to 1.txt, with the file's name.

#include <QString>

#include "report_file/atomic_file_writer.h"

namespace furnace {

// An open failure: "Ошибка доступа к файлу " and the path, in a plain box.
// A write failure: the input/output error text with its full stop, then the
// path on a line of its own, in an error box.
// Example: WriteFailed ENOSPC, "/tmp/r.txt" -> "Disk full.\n/tmp/r.txt".
QString FileFailureText(const FileWriteResult& result, const QString& path);

// True when the failure is shown with the stop icon (a write failure).
bool FileFailureIsError(const FileWriteResult& result);

}  // namespace furnace
