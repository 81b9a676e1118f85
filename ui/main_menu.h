#pragma once
// The commands around the designed main window: the menus "Файл", "Правка",
// "Вид" and "Справка" of its menu bar, the results list's context menu, F9
// for "считать", the question before unsaved edits are lost when the
// program ends, and constants files dropped on any of the three windows.

#include <QObject>
#include <QString>

class Confirmation;
class ConstantsFileCommands;
class DecimalSeparatorMenu;
class FileChooser;
class QAction;
class QMenu;
class ResultsCommands;
class TForm1;
class TForm2;
class TForm3;

class MainMenu : public QObject {
  Q_OBJECT

 public:
  // Fills `form1`'s menus and context menu; owned by `form1`.
  MainMenu(TForm1& form1, TForm2& form2, TForm3& form3);

  ConstantsFileCommands& ConstantsFiles() const { return *constants_; }
  ResultsCommands& ResultsFile() const { return *results_; }
  DecimalSeparatorMenu& DecimalSeparators() const { return *decimal_separators_; }
  // Where the commands ask for file names; the dialogs unless replaced.
  void SetFileChooser(FileChooser* chooser);
  // Where opening a file over unsaved changes, "Тексты по умолчанию" and
  // ending the program over unsaved changes are confirmed; boxes unless
  // replaced.
  void SetConfirmation(Confirmation* confirmation);

  // The results list's context menu: "Копировать все результаты",
  // "Копировать строку", "Сохранить результаты как…". The caller owns it.
  QMenu* ResultsContextMenu();

  // "О программе": the program's name and version, what its numbers are and
  // where 1.txt is written.
  QString AboutText() const;
  void ShowAbout();

 protected:
  // Opens a constants file dropped on one of the windows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void FillMenus();
  void UpdateRecentFiles();
  void WatchDrops(QWidget* window);

  TForm1& form1_;
  ConstantsFileCommands* constants_ = nullptr;
  ResultsCommands* results_ = nullptr;
  DecimalSeparatorMenu* decimal_separators_ = nullptr;

  QAction* open_ = nullptr;
  QAction* save_ = nullptr;
  QAction* save_as_ = nullptr;
  QAction* recent_separator_ = nullptr;
  QAction* save_results_as_ = nullptr;
  QAction* exit_ = nullptr;
  QAction* copy_all_ = nullptr;
  QAction* copy_line_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* default_texts_ = nullptr;
  QAction* about_ = nullptr;
  QList<QAction*> recent_;
};
