/*
 * Copies lines of the results list to the clipboard or writes them to a file. Rows are read from
 * the form's model when a command runs, so no copy of the results is kept here. SaveAs gets a path
 * and an encoding from the chooser and passes them to SaveTo, which writes the file and shows the
 * message if that fails.
 */
#include "ui/results/results_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>

#include <string>

#include "report_file/report_file_writer.h"
#include "ui/forms/Unit1.h"
#include "ui/common/application_title.h"
#include "ui/files/file_chooser.h"
#include "ui/files/file_failure_text.h"
#include "ui/common/message_presenter.h"
#include "ui/files/program_settings.h"
#include "ui/list/results_list_model.h"

namespace {

QString LineAt(const ResultsListModel& model, int row) {
  return model.data(model.index(row), Qt::DisplayRole).toString();
}

}  // namespace

ResultsCommands::ResultsCommands(TForm1& form1)
    : QObject(&form1), form1_(form1), chooser_(&DialogFileChooser()) {}

// Null brings back the standard dialogs, so `chooser_` is never null. The object is not owned and
// must outlive its use here.
void ResultsCommands::SetFileChooser(FileChooser* chooser) {
  chooser_ = chooser != nullptr ? chooser : &DialogFileChooser();
}

void ResultsCommands::CopyAll() {
  const ResultsListModel& model = form1_.Results();
  QString text;
  for (int row = 0; row < model.rowCount(); ++row) {
    text += LineAt(model, row);
    text += QLatin1Char('\n');
  }
  // With no rows this still replaces the clipboard's contents, with an empty text.
  QApplication::clipboard()->setText(text);
}

void ResultsCommands::CopyLine() {
  const QModelIndex current = form1_.ResultsView()->currentIndex();
  if (!current.isValid()) return;
  QApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString());
}

bool ResultsCommands::SaveTo(const QString& path, furnace::ReportEncoding encoding) {
  const ResultsListModel& model = form1_.Results();
  // Declared outside the lambda because the returned view points into it; each row overwrites the
  // last, so a view holds only until the next row is asked for.
  std::string line;
  const furnace::FileWriteResult written = furnace::WriteReportFile(
      QFile::encodeName(path).toStdString(), static_cast<std::size_t>(model.rowCount()),
      [&](std::size_t row) {
        line = LineAt(model, static_cast<int>(row)).toStdString();
        return std::string_view(line);
      },
      encoding);
  if (written.ok()) return true;
  // No window of the program may be active, in which case the main form owns the message.
  QWidget* owner = QApplication::activeWindow();
  form1_.Messages().ShowMessage(owner != nullptr ? owner : &form1_, furnace::ApplicationTitle(),
                                furnace::FileFailureText(written, path),
                                furnace::FileFailureIsError(written) ? MessagePresenter::Icon::Stop
                                                                     : MessagePresenter::Icon::None);
  return false;
}

void ResultsCommands::SaveAs() {
  QString folder = furnace::LastResultsFolder();
  if (folder.isEmpty()) folder = QDir::currentPath();
  const std::optional<FileChooser::ResultsTarget> target = chooser_->ResultsFileToSave(&form1_, folder);
  if (!target) return;
  // A cancelled or failed save leaves the remembered folder as it was.
  if (SaveTo(target->path, target->encoding)) furnace::RememberResultsFile(target->path);
}
