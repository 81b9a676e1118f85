#pragma once
// Opening and saving the 129 field texts of the constants windows as a
// constants file (the NAME=TEXT lines furnace-cli reads), and the main
// window's title that names the current file and marks changes to it.

#include <QObject>
#include <QString>

#include "engine/constants/field_text_table.h"

class Confirmation;
class FieldTextHistory;
class FileChooser;
class TForm1;
class TForm2;
class TForm3;

class ConstantsFileCommands : public QObject {
  Q_OBJECT

 public:
  // Works on the fields of `form2` and `form3`; shows its boxes and title
  // through `form1`, which owns it.
  ConstantsFileCommands(TForm1& form1, TForm2& form2, TForm3& form3);

  void SetFileChooser(FileChooser* chooser);
  void SetConfirmation(Confirmation* confirmation);

  // Replaces every field's text with the file's, a field the file does not
  // name taking its default text. A file that cannot be read or holds a bad
  // line changes no field: a box says why, with the line number. When the
  // fields hold changes not in any file, the user confirms first. Returns
  // true when the file was opened; it then is the current file. Opening
  // is one step of History(): undoing it gives back the texts and the
  // current file from before.
  bool Open(const QString& path);
  // Writes all 129 texts to `path`, replacing the file only once everything
  // is written. A text with a line break, or a file that cannot be written,
  // is refused with a box naming the field or the file, and the old file
  // stays. Returns true when saved; the file then is the current file.
  bool SaveTo(const QString& path);

  // The menu commands: "Открыть константы…", "Сохранить константы" (to the
  // current file, or as a new one when there is none) and "Сохранить
  // константы как…". Cancelling a dialog does nothing.
  void OpenWithDialog();
  bool Save();
  bool SaveAs();

  // The file last opened or saved, absolute; empty before that.
  const QString& CurrentFile() const { return current_file_; }
  // True when a field's text differs from the current file's (before any
  // file was opened or saved: from the texts the windows started with).
  bool FieldsDiffer() const;

  // "Правка → Тексты по умолчанию": after a question, every field takes its
  // default text, as one step that can be undone. Returns true when done.
  bool RestoreDefaultTexts();

  // Asked before the program ends: when the fields hold edits that no file
  // holds, "Сохранить" (saves, as "Сохранить константы" does; a cancelled or
  // failed save keeps the program), "Не сохранять" or "Отмена". True when
  // the program may end.
  bool MayDiscardEdits();

  // The undo history of opening files, "Тексты по умолчанию" and
  // "Применить ко всем секциям".
  FieldTextHistory& History() const { return *history_; }

 signals:
  // The list of recent files changed.
  void RecentFilesChanged();

 private:
  void SetFieldTexts(const furnace::FieldTextTable& texts);
  void BecomeCurrent(const QString& path, const furnace::FieldTextTable& texts);
  // Makes `path` (absolute, or empty for none) and `texts` the current file
  // again, without touching the recent files (undo and redo).
  void ReturnTo(const QString& path, const furnace::FieldTextTable& texts);
  QWidget* DialogOwner() const;
  void UpdateTitle();
  void ShowMessage(const QString& text, bool error);

  TForm1& form1_;
  TForm2& form2_;
  TForm3& form3_;
  FileChooser* chooser_;
  Confirmation* confirmation_;
  FieldTextHistory* history_;
  QString current_file_;
  furnace::FieldTextTable current_texts_;
  bool setting_texts_ = false;
};
