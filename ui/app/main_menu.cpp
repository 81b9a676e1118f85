/*
 * Connects the menu commands, shortcuts and file drops of the windows to the objects that do the
 * work: constants_ for the constants files and the edit history, results_ for saving and copying
 * results. The constructor creates the actions, then puts them into the main window's menus, then
 * labels the recent-file entries; each step uses pointers set by the one before. Later a triggered
 * action goes straight to its object, and a changed list of recent files comes back as a signal
 * that relabels a fixed set of entries. The event filter takes over drags that carry one local
 * file.
 */
#include "ui/app/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QUndoStack>
#include <QUrl>

#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/files/constants_file_commands.h"
#include "ui/app/decimal_separator_menu.h"
#include "ui/forms/field_text_history.h"
#include "ui/common/message_presenter.h"
#include "ui/common/quit_shortcut.h"
#include "ui/study/parameter_study_window.h"
#include "ui/files/program_settings.h"
#include "ui/results/results_commands.h"
#include "ui/results/results_windows.h"

#ifndef FURNACE_VERSION
// Has to be a string literal when set by the build, because AboutText wraps it in QStringLiteral.
#define FURNACE_VERSION "unknown"
#endif

namespace {

// `owner` becomes the QObject parent and deletes the action; a menu that shows it only borrows it.
// An empty `shortcut` leaves the action without a key. CreateActions widens the context afterwards
// for commands that must work from every window.
QAction* MakeAction(QObject* owner, const char* name, const QString& text,
                    const QKeySequence& shortcut = QKeySequence()) {
  auto* action = new QAction(text, owner);
  action->setObjectName(QString::fromLatin1(name));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
  return action;
}

// The one local file a drag carries, if it carries exactly one.
QString DroppedFile(const QMimeData* data) {
  // Two files, a web link or plain text give an empty string, and eventFilter then leaves the drag
  // to its receiver.
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

MainMenu::MainMenu(TForm1& form1, TForm2& form2, TForm3& form3)
    : QObject(&form1),
      form1_(form1),
      constants_(new ConstantsFileCommands(form1, form2, form3)),
      results_(new ResultsCommands(form1)) {
  setObjectName(QStringLiteral("MainMenu"));
  // "Применить ко всем секциям" is recorded in the same history that the undo and redo actions
  // work on.
  form2.SetHistory(&constants_->History());
  CreateActions();
  FillMenus();
  form1_.SetCloseQuestion([this] { return constants_->MayDiscardEdits(); });
  // F9 runs "считать" from any of the program's windows.
  auto* compute = new QShortcut(QKeySequence(Qt::Key_F9), &form1_);
  compute->setObjectName(QStringLiteral("ComputeShortcut"));
  compute->setContext(Qt::ApplicationShortcut);
  connect(compute, &QShortcut::activated, &form1_, &TForm1::Button3Click);
  AddParameterStudyCommand(form1, form2, form3);
  // Needs recent_ and recent_separator_, which FillMenus sets.
  UpdateRecentFiles();
  new ResultsWindows(form1);
  decimal_separators_ = new DecimalSeparatorMenu(form1_, this);
  connect(constants_, &ConstantsFileCommands::RecentFilesChanged, this, &MainMenu::UpdateRecentFiles);

  QListView* list = form1_.ResultsView();
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& place) {
    QMenu* menu = ResultsContextMenu();
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes;
    // each request makes a new one. Its actions belong to MainMenu and outlive it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list->viewport()->mapToGlobal(place));
  });

  for (QWidget* window : {static_cast<QWidget*>(&form1), static_cast<QWidget*>(&form2),
                          static_cast<QWidget*>(&form3)})
    WatchDrops(window);
}

void MainMenu::SetFileChooser(FileChooser* chooser) {
  constants_->SetFileChooser(chooser);
  results_->SetFileChooser(chooser);
}

void MainMenu::SetConfirmation(Confirmation* confirmation) {
  constants_->SetConfirmation(confirmation);
}

void MainMenu::CreateActions() {
  open_ = MakeAction(this, "OpenConstants", QStringLiteral("Открыть константы…"), QKeySequence::Open);
  save_ = MakeAction(this, "SaveConstants", QStringLiteral("Сохранить константы"), QKeySequence::Save);
  save_as_ = MakeAction(this, "SaveConstantsAs", QStringLiteral("Сохранить константы как…"));
  save_results_as_ = MakeAction(this, "SaveResultsAs", QStringLiteral("Сохранить результаты как…"));
  exit_ = MakeAction(this, "Exit", QStringLiteral("Выход"), furnace::QuitShortcut());
  // Ctrl+Q ends the program from any of its windows (the fields have no
  // Ctrl+Q of their own), always through the main window's close.
  exit_->setShortcutContext(Qt::ApplicationShortcut);
  copy_all_ = MakeAction(this, "CopyAllResults", QStringLiteral("Копировать все результаты"),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  copy_line_ = MakeAction(this, "CopyResultLine", QStringLiteral("Копировать строку"), QKeySequence::Copy);
  about_ = MakeAction(this, "About", QStringLiteral("О программе"));
  // Outside a field, in any window: in a field Ctrl+Z is the field's own.
  undo_ = MakeAction(this, "Undo", QStringLiteral("Отменить"), QKeySequence::Undo);
  redo_ = MakeAction(this, "Redo", QStringLiteral("Повторить"), QKeySequence::Redo);
  undo_->setShortcutContext(Qt::ApplicationShortcut);
  redo_->setShortcutContext(Qt::ApplicationShortcut);
  default_texts_ = MakeAction(this, "DefaultTexts", QStringLiteral("Тексты по умолчанию…"));

  QUndoStack& history = constants_->History().Stack();
  // Keeps both actions in step with the stack: each caption carries the text of the step it would
  // undo or redo, and falls back to the bare verb when there is none.
  const auto show_history = [this, &history] {
    undo_->setEnabled(history.canUndo());
    redo_->setEnabled(history.canRedo());
    undo_->setText(history.canUndo() ? QStringLiteral("Отменить: %1").arg(history.undoText())
                                     : QStringLiteral("Отменить"));
    redo_->setText(history.canRedo() ? QStringLiteral("Повторить: %1").arg(history.redoText())
                                     : QStringLiteral("Повторить"));
  };
  connect(&history, &QUndoStack::indexChanged, this, show_history);
  // The stack sends no signal for its starting state, so this first call disables both actions
  // while it is empty.
  show_history();
  connect(undo_, &QAction::triggered, &history, &QUndoStack::undo);
  connect(redo_, &QAction::triggered, &history, &QUndoStack::redo);
  connect(default_texts_, &QAction::triggered, constants_, &ConstantsFileCommands::RestoreDefaultTexts);

  connect(open_, &QAction::triggered, constants_, &ConstantsFileCommands::OpenWithDialog);
  connect(save_, &QAction::triggered, constants_, &ConstantsFileCommands::Save);
  connect(save_as_, &QAction::triggered, constants_, &ConstantsFileCommands::SaveAs);
  connect(save_results_as_, &QAction::triggered, results_, &ResultsCommands::SaveAs);
  connect(exit_, &QAction::triggered, &form1_, &QWidget::close);
  connect(copy_all_, &QAction::triggered, results_, &ResultsCommands::CopyAll);
  connect(copy_line_, &QAction::triggered, results_, &ResultsCommands::CopyLine);
  connect(about_, &QAction::triggered, this, &MainMenu::ShowAbout);
}

void MainMenu::FillMenus() {
  QMenu* file = form1_.FileMenu();
  file->addAction(open_);
  file->addAction(save_);
  file->addAction(save_as_);
  recent_separator_ = file->addSeparator();
  // The entries are made once and stay; UpdateRecentFiles hides those without a file. Their order
  // in recent_ is the order of the file list.
  for (int i = 0; i < furnace::kRecentFileCount; ++i) {
    QAction* recent = file->addAction(QString());
    recent->setObjectName(QStringLiteral("RecentConstants%1").arg(i + 1));
    // Captures the action, not a path: UpdateRecentFiles may give the entry another file later, so
    // data() is read at the click.
    connect(recent, &QAction::triggered, this, [this, recent] {
      // A file that is gone leaves the list once the box has said so.
      const QString path = recent->data().toString();
      // Existence is checked only after Open has returned false, so a file that is still there
      // keeps its entry even if it was not opened.
      if (!constants_->Open(path) && !QFileInfo::exists(path)) {
        furnace::ForgetConstantsFile(path);
        UpdateRecentFiles();
      }
    });
    recent_ << recent;
  }
  file->addSeparator();
  file->addAction(save_results_as_);
  file->addSeparator();
  file->addAction(exit_);

  QMenu* edit = form1_.EditMenu();
  edit->addAction(undo_);
  edit->addAction(redo_);
  edit->addSeparator();
  edit->addAction(copy_all_);
  edit->addAction(copy_line_);
  edit->addSeparator();
  edit->addAction(default_texts_);
  form1_.HelpMenu()->addAction(about_);
}

// Entry i shows file i: with two files, entries 0 and 1 are visible and the others hidden. Files
// beyond the number of entries are ignored.
void MainMenu::UpdateRecentFiles() {
  const QStringList files = furnace::RecentConstantsFiles();
  for (int i = 0; i < recent_.size(); ++i) {
    QAction* action = recent_[i];
    const bool used = i < files.size();
    action->setVisible(used);
    if (!used) continue;
    // "&1 furnace.txt", the full path as its tip; an "&" of the name is
    // shown as itself ("&&"), not taken as the key of the entry.
    QString name = QFileInfo(files[i]).fileName();
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The two-argument arg() fills both places in one pass, so a "%1" inside a file name stays as
    // it is. A third file "R&D.txt" becomes "&3 R&&D.txt".
    action->setText(QStringLiteral("&%1 %2").arg(QString::number(i + 1), name));
    action->setToolTip(QDir::toNativeSeparators(files[i]));
    action->setStatusTip(action->toolTip());
    action->setData(files[i]);
  }
  // Without recent files the separator that follows the entries is enough; two would otherwise
  // stand together.
  recent_separator_->setVisible(!files.isEmpty());
}

// Built anew on each call and left to the caller to delete; the list as parent only removes a menu
// that is still there when the list goes.
QMenu* MainMenu::ResultsContextMenu() {
  auto* menu = new QMenu(form1_.ResultsView());
  menu->addAction(copy_all_);
  menu->addAction(copy_line_);
  menu->addSeparator();
  menu->addAction(save_results_as_);
  return menu;
}

// The directory is read at each call, so the text names the current one at that moment.
QString MainMenu::AboutText() const {
  return QStringLiteral(
             "furnace, версия %1\n\n"
             "Программа рассчитывает модель нагрева каждой из 42 секций туннельной печи "
             "конвейерного типа за 1000 шагов по времени по константам S, K, A и константам "
             "D, L, T zad секций. Каждая строка списка результатов относится к точке секции, "
             "которая достигла заданной температуры T zad: номер секции, место включившегося "
             "источника («Источник») и время его включения («включился»). Числа читаются и "
             "записываются с десятичным разделителем, выбранным в «Вид → Десятичный "
             "разделитель» (сначала — из региональных настроек). F9 — то же, что «считать».\n\n"
             "Кнопка «Сохранить все результаты в фаил» записывает список в файл 1.txt в текущей "
             "папке программы (%2) в кодировке Windows-1251 со строками CR LF; команда «Файл → "
             "Сохранить результаты как…» записывает его в файл и кодировку по выбору.")
      .arg(QStringLiteral(FURNACE_VERSION), QDir::toNativeSeparators(QDir::currentPath()));
}

void MainMenu::ShowAbout() {
  form1_.Messages().ShowProgramText(&form1_, QStringLiteral("О программе"), AboutText());
}

// Finds only the fields that exist at the time of the call, so a window must have built its fields
// before.
void MainMenu::WatchDrops(QWidget* window) {
  window->setAcceptDrops(true);
  window->installEventFilter(this);
  // The fields take dropped text themselves; a dropped file opens instead.
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) edit->installEventFilter(this);
}

// Returning true ends the event here, so a field under the mouse does not insert the file's
// address as text. A break passes the event on, and ordinary text can still be dropped into a
// field.
bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = DroppedFile(drop->mimeData());
      if (file.isEmpty()) break;
      drop->acceptProposedAction();
      constants_->Open(file);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
