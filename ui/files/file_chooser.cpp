/*
 * Answers the program's file questions with Qt's modal file dialogs, whose empty path means
 * cancelled. For a results file the name filter picked in the dialog doubles as the choice of
 * encoding.
 */
#include "ui/files/file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace {

const QString kConstantsFilter = QStringLiteral("Файлы констант (*.txt *.constants);;Все файлы (*)");
const QString kWindows1251Filter = QStringLiteral("Текст Windows-1251, строки CR LF, как 1.txt (*.txt)");
const QString kUtf8Filter = QStringLiteral("Текст UTF-8, строки LF (*.txt)");

class Dialogs : public FileChooser {
 public:
  QString ConstantsFileToOpen(QWidget* owner, const QString& folder) override {
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Открыть константы"), folder,
                                        kConstantsFilter);
  }
  QString ConstantsFileToSave(QWidget* owner, const QString& suggested) override {
    return QFileDialog::getSaveFileName(owner, QStringLiteral("Сохранить константы"), suggested,
                                        kConstantsFilter);
  }
  std::optional<ResultsTarget> ResultsFileToSave(QWidget* owner, const QString& folder) override {
    // Goes in as the preselected filter and comes back as the one the user left selected.
    QString filter = kWindows1251Filter;
    const QString path = QFileDialog::getSaveFileName(
        owner, QStringLiteral("Сохранить результаты"), folder,
        kWindows1251Filter + QStringLiteral(";;") + kUtf8Filter, &filter);
    if (path.isEmpty()) return std::nullopt;
    // The filters are told apart by their whole text, so the two must stay different; anything but
    // the UTF-8 one means Windows-1251.
    return ResultsTarget{path, filter == kUtf8Filter ? furnace::ReportEncoding::Utf8Lf
                                                     : furnace::ReportEncoding::Windows1251CrLf};
  }
};

}  // namespace

FileChooser& DialogFileChooser() {
  // Created on the first call and shared by later ones; callers must not delete it.
  static Dialogs chooser;
  return chooser;
}
