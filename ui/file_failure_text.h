#pragma once
// What the user sees when a file the program writes cannot be written (the
// texts of the export to 1.txt, with the file's name), and when a constants
// file cannot be used.

#include <QString>

#include "engine/constants/constants_file_reader.h"
#include "report_file/atomic_file_writer.h"

namespace furnace {

// An open failure: "Ошибка доступа к файлу " and the path, in a plain box.
// A write failure: the input/output error text with its full stop, then the
// path on a line of its own, in an error box.
// Example: WriteFailed ENOSPC, "/tmp/r.txt" -> "Disk full.\n/tmp/r.txt".
QString FileFailureText(const FileWriteResult& result, const QString& path);

// True when the failure is shown with the stop icon (a write failure).
bool FileFailureIsError(const FileWriteResult& result);

// Why a constants file cannot be used, in Russian, for a box: the file as
// `failure` names it, and the system's reason as the system gives it.
// Examples: "Не удалось прочитать файл '/tmp/none': No such file or
// directory", "x.txt, строка 3: неизвестное имя поля «D99»".
QString ConstantsFileFailureText(const ConstantsFileFailure& failure);

}  // namespace furnace
