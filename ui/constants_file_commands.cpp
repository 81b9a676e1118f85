/*
 * Opens, saves and resets the texts of the constants fields and keeps track of the file they
 * belong to. current_file_ and current_texts_ form a pair that describes the last opened or saved
 * state. FieldsDiffer compares the fields with that pair, and both the modified mark in the title
 * and the questions about unsaved edits rest on its answer. Opening replaces fields and pair
 * within a history record, so that undo can bring the old pair back; saving moves the pair only
 * after the file is written.
 */
#include "ui/constants_file_commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <string>
#include <variant>

#include "engine/constants/constants_file_writer.h"
#include "report_file/atomic_file_writer.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application_title.h"
#include "ui/confirmation.h"
#include "ui/field_text_history.h"
#include "ui/file_chooser.h"
#include "ui/field_text_snapshot.h"
#include "ui/file_failure_text.h"
#include "ui/message_presenter.h"
#include "ui/program_settings.h"
#include "ui/startup_texts.h"
#include "ui/window_field_texts.h"

using furnace::GlobalField;
using furnace::SectionField;

namespace {

using furnace::kGlobalFields;
using furnace::kSectionFields;

const QString kCaption = QStringLiteral("сама прога");

}  // namespace

// form1 becomes the Qt parent and deletes this object with itself; the references to all three
// forms must stay valid until then.
ConstantsFileCommands::ConstantsFileCommands(TForm1& form1, TForm2& form2, TForm3& form3)
    : QObject(&form1),
      form1_(form1),
      form2_(form2),
      form3_(form3),
      chooser_(&DialogFileChooser()),
      confirmation_(&DialogConfirmation()),
      history_(new FieldTextHistory(form2, form3, this)) {
  // Until a file is opened or saved, changes are measured from the start texts.
  current_texts_ = SnapshotOf(WindowFieldTexts(form2_, form3_));
  // Every edit may change whether the fields differ from the current file.
  const auto changed = [this] {
    // SetFieldTexts raises the flag while it fills the fields. Without this test every replaced
    // text would start a full comparison with the table halfway through the change.
    if (!setting_texts_) UpdateTitle();
  };
  for (GlobalField field : kGlobalFields)
    connect(form3_.GlobalEdit(field), &QLineEdit::textChanged, this, changed);
  for (int section = 1; section <= furnace::kSectionCount; ++section)
    for (SectionField field : kSectionFields)
      connect(form2_.SectionEdit(section, field), &QLineEdit::textChanged, this, changed);
}

void ConstantsFileCommands::SetFileChooser(FileChooser* chooser) {
  // Null brings back the real dialog, so chooser_ can be used without a check.
  chooser_ = chooser != nullptr ? chooser : &DialogFileChooser();
}

void ConstantsFileCommands::SetConfirmation(Confirmation* confirmation) {
  confirmation_ = confirmation != nullptr ? confirmation : &DialogConfirmation();
}

// The file is read before anything is asked or changed: if it can't be used, the fields and the
// current file stay as they were, and the user isn't troubled about edits that are in no danger.
bool ConstantsFileCommands::Open(const QString& path) {
  std::string error;
  QString shown;
  const std::optional<furnace::FieldTextTable> texts =
      furnace::StartupTexts(QFile::encodeName(path).toStdString(), error, &shown);
  if (!texts) {
    ShowMessage(QStringLiteral("Файл констант не открыт, поля не изменены.\n") + shown, true);
    return false;
  }
  if (FieldsDiffer()) {
    if (!confirmation_->Confirm(DialogOwner(), furnace::ApplicationTitle(),
                                QStringLiteral("Изменённые тексты полей не сохранены. Открыть %1 "
                                               "и заменить их?")
                                    .arg(QFileInfo(path).fileName()),
                                QStringLiteral("Открыть")))
      return false;
  }
  // Copied before Record, because BecomeCurrent overwrites both members and undo needs the old
  // values.
  const QString before_file = current_file_;
  const furnace::FieldTextTable before_texts = current_texts_;
  // The first function borrows local variables and so must run before Open returns. The second
  // holds copies, since undo and redo can come long after that.
  history_->Record(
      QStringLiteral("Открыть %1").arg(QFileInfo(path).fileName()),
      [&] {
        SetFieldTexts(*texts);
        BecomeCurrent(path, *texts);
      },
      [this, before_file, before_texts, after_file = QFileInfo(path).absoluteFilePath(),
       after_texts = *texts](
          bool undone) {
        if (undone)
          ReturnTo(before_file, before_texts);
        else
          ReturnTo(after_file, after_texts);
      });
  return true;
}

bool ConstantsFileCommands::RestoreDefaultTexts() {
  if (!confirmation_->Confirm(DialogOwner(), furnace::ApplicationTitle(),
                              QStringLiteral("Заменить тексты всех 129 полей текстами по "
                                             "умолчанию? Это можно отменить: «Правка → "
                                             "Отменить»."),
                              QStringLiteral("Заменить")))
    return false;
  // The current pair is left alone, so the default texts count as unsaved edits wherever they
  // differ from it.
  history_->Record(QStringLiteral("Тексты по умолчанию"),
                   [this] { SetFieldTexts(furnace::FieldTextTable()); });
  return true;
}

bool ConstantsFileCommands::MayDiscardEdits() {
  if (!FieldsDiffer()) return true;
  const QString question =
      current_file_.isEmpty()
          ? QStringLiteral("Изменённые тексты полей не сохранены в файл констант. Сохранить их?")
          : QStringLiteral("Изменённые тексты полей не сохранены в %1. Сохранить их?")
                .arg(QFileInfo(current_file_).fileName());
  switch (confirmation_->AskToSave(DialogOwner(), furnace::ApplicationTitle(), question)) {
    case Confirmation::SaveAnswer::Save:
      // A failed write or a cancelled file choice gives false here, which keeps the caller from
      // going on and losing the edits.
      return Save();
    case Confirmation::SaveAnswer::Discard:
      return true;
    case Confirmation::SaveAnswer::Cancel:
      break;
  }
  return false;
}

bool ConstantsFileCommands::SaveTo(const QString& path) {
  const WindowFieldTexts window_texts(form2_, form3_);
  const auto formatted = furnace::FormatConstantsFile(window_texts);
  // The formatter returns either the file's content or the field it can't write. Testing this
  // before the write leaves an existing file untouched.
  if (const auto* bad = std::get_if<furnace::UnwritableText>(&formatted)) {
    ShowMessage(QStringLiteral("Константы не сохранены: текст поля %1 содержит перевод строки.")
                    .arg(QString::fromStdString(bad->field_name)),
                true);
    return false;
  }
  const furnace::FileWriteResult written = furnace::WriteFileAtomically(
      QFile::encodeName(path).toStdString(), std::get<std::string>(formatted));
  if (!written.ok()) {
    ShowMessage(furnace::FileFailureText(written, path), furnace::FileFailureIsError(written));
    return false;
  }
  // Reached only after a complete write; after a failure the fields still count as changed against
  // the old pair.
  BecomeCurrent(path, SnapshotOf(window_texts));
  return true;
}

void ConstantsFileCommands::OpenWithDialog() {
  QString folder = furnace::LastConstantsFolder();
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QString path = chooser_->ConstantsFileToOpen(&form1_, folder);
  if (!path.isEmpty()) Open(path);
}

bool ConstantsFileCommands::Save() {
  if (current_file_.isEmpty()) return SaveAs();
  return SaveTo(current_file_);
}

bool ConstantsFileCommands::SaveAs() {
  // The dialog starts from the current file if there is one, else from the last constants folder,
  // else from the working folder. With /d/a.txt current it is given that full path.
  QString suggested = current_file_;
  if (suggested.isEmpty()) suggested = furnace::LastConstantsFolder();
  if (suggested.isEmpty()) suggested = QDir::currentPath();
  const QString path = chooser_->ConstantsFileToSave(&form1_, suggested);
  return !path.isEmpty() && SaveTo(path);
}

// Compares texts, not values: "1.0" and "1.00" differ, while typing the old text back makes the
// fields equal again.
bool ConstantsFileCommands::FieldsDiffer() const {
  for (GlobalField field : kGlobalFields)
    if (form3_.GlobalText(field) != current_texts_.GlobalText(field)) return true;
  for (int section = 1; section <= furnace::kSectionCount; ++section)
    for (SectionField field : kSectionFields)
      if (form2_.SectionText(section, field) != current_texts_.SectionText(section, field))
        return true;
  return false;
}

void ConstantsFileCommands::SetFieldTexts(const furnace::FieldTextTable& texts) {
  setting_texts_ = true;
  for (GlobalField field : kGlobalFields) form3_.SetGlobalText(field, texts.GlobalText(field));
  for (int section = 1; section <= furnace::kSectionCount; ++section)
    for (SectionField field : kSectionFields)
      form2_.SetSectionText(section, field, texts.SectionText(section, field));
  setting_texts_ = false;
}

void ConstantsFileCommands::BecomeCurrent(const QString& path,
                                          const furnace::FieldTextTable& texts) {
  // The absolute path keeps naming the same file if the working folder changes later. The pair has
  // to be set before UpdateTitle compares the fields with it, and the file remembered before the
  // signal tells listeners to look again.
  current_file_ = QFileInfo(path).absoluteFilePath();
  current_texts_ = texts;
  furnace::RememberConstantsFile(current_file_);
  emit RecentFilesChanged();
  UpdateTitle();
}

// Serves undo and redo of Open. It restores the pair and the title but sets no field text, and it
// doesn't put the file among the remembered ones again.
void ConstantsFileCommands::ReturnTo(const QString& path, const furnace::FieldTextTable& texts) {
  current_file_ = path;
  current_texts_ = texts;
  // UpdateTitle returns at once when there is no file, so the plain caption and the cleared mark
  // have to be set here.
  if (current_file_.isEmpty()) {
    form1_.setWindowTitle(kCaption);
    form1_.setWindowModified(false);
  }
  UpdateTitle();
}

QWidget* ConstantsFileCommands::DialogOwner() const {
  // Null when no window of the program is active; the box then goes over form1_.
  QWidget* owner = QApplication::activeWindow();
  return owner != nullptr ? owner : &form1_;
}

void ConstantsFileCommands::UpdateTitle() {
  if (current_file_.isEmpty()) return;  // the designed caption stays
  // Qt shows "[*]" as the modified mark while the window is flagged as modified and hides it
  // otherwise. The title is set first because setWindowModified relies on that placeholder.
  form1_.setWindowTitle(kCaption + QStringLiteral(" — ") + QFileInfo(current_file_).fileName() +
                        QStringLiteral("[*]"));
  form1_.setWindowModified(FieldsDiffer());
}

void ConstantsFileCommands::ShowMessage(const QString& text, bool error) {
  form1_.Messages().ShowMessage(DialogOwner(), furnace::ApplicationTitle(),
                                text, error ? MessagePresenter::Icon::Stop : MessagePresenter::Icon::None);
}
