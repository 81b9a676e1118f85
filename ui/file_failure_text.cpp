/*
 * Words the message boxes for failed writes and for constants files that cannot be used. A write
 * failure is judged by its status alone, text and icon separately; a constants file failure by its
 * kind and, for a bad line, by the fault found in it.
 */
#include "ui/file_failure_text.h"

#include "engine/numbers/error_display.h"
#include "ui/results_export.h"

namespace furnace {

QString FileFailureText(const FileWriteResult& result, const QString& path) {
  if (result.status == FileWriteResult::Status::OpenFailed)
    return QStringLiteral("Ошибка доступа к файлу ") + path;
  // Any status but OpenFailed gets here, so the function is meant for failed results only.
  return QString::fromStdString(ErrorDisplayText(IoErrorText(result.error_number))) +
         QLatin1Char('\n') + path;
}

bool FileFailureIsError(const FileWriteResult& result) {
  return result.status == FileWriteResult::Status::WriteFailed;
}

QString ConstantsFileFailureText(const ConstantsFileFailure& failure) {
  const QString file = QString::fromStdString(failure.file);
  switch (failure.kind) {
    case ConstantsFileFailure::Kind::Unreadable:
      return QStringLiteral("Не удалось прочитать файл %1: %2")
          .arg(file, QString::fromStdString(failure.reason));
    case ConstantsFileFailure::Kind::TooLarge:
      // The same limit twice, in whole mebibytes and in bytes: 1048576 would read as 1 МБ (1048576
      // байт).
      return QStringLiteral("Файл %1 больше %2 МБ (%3 байт): таков предел файла констант")
          .arg(file)
          .arg(kConstantsFileLimit / (1024 * 1024))
          .arg(kConstantsFileLimit);
    case ConstantsFileFailure::Kind::NotRegular:
      return QStringLiteral("%1 — не обычный файл (а канал, устройство или сокет): такой файл "
                            "не читается")
          .arg(file);
    // Leaves the switch because both line faults share the prefix with file and line number built
    // below.
    case ConstantsFileFailure::Kind::BadLine:
      break;
  }
  const QString where = QStringLiteral("%1, строка %2: ").arg(file).arg(failure.line.line);
  if (failure.line.fault == ConstantsFileError::Fault::UnknownName)
    return where + QStringLiteral("неизвестное имя поля «%1» (имена: S, K, A, D1…D42, L1…L42, "
                                  "T1…T42)")
                       .arg(QString::fromStdString(failure.line.name));
  // Any fault other than an unknown name is worded as a missing «=».
  return where + QStringLiteral("нет «=»; строка файла констант — ИМЯ=ТЕКСТ");
}

}  // namespace furnace
