#include "ui/file_failure_text.h"

#include "engine/numbers/error_display.h"
#include "ui/results_export.h"

namespace furnace {

QString FileFailureText(const FileWriteResult& result, const QString& path) {
  if (result.status == FileWriteResult::Status::OpenFailed)
    return QStringLiteral("Ошибка доступа к файлу ") + path;
  return QString::fromStdString(ErrorDisplayText(IoErrorText(result.error_number))) +
         QLatin1Char('\n') + path;
}

bool FileFailureIsError(const FileWriteResult& result) {
  return result.status == FileWriteResult::Status::WriteFailed;
}

}  // namespace furnace
