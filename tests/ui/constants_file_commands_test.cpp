// Constants files in the desktop program: opening replaces every field,
// saving writes all 129 texts that read back byte for byte, a refused file
// changes nothing, a failed save keeps the old file; the title, the recent
// files and dropped files.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUrl>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

#include "engine/constants/field_text_table.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application.h"
#include "ui/confirmation.h"
#include "ui/constants_file_commands.h"
#include "ui/file_chooser.h"
#include "ui/field_text_history.h"
#include "ui/main_menu.h"
#include "ui_test_support.h"

using furnace::GlobalField;
using furnace::SectionField;

namespace {

using furnace::kSectionFields;
// Bound by reference to the engine's own list, so the loops below follow its order and its
// content.
constexpr auto& kGlobals = furnace::kGlobalFields;

// An unreadable file gives a marker text rather than empty bytes, so a comparison with the
// expected content fails and shows the reason, and a missing file is not mistaken for an empty
// one.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read>";
  return file.readAll();
}

// Replaces what the file held and writes the bytes untranslated, so the "\r\n" of a test's content
// reaches the disk as given. A failure aborts the whole program, because a test without its input
// would prove nothing.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write");
}

// Finds an action by its object name, so the lookup does not depend on the caption, which changes
// for the recent files and for undo. It searches the menu's direct entries, not submenus. A
// missing name aborts, so callers use the result without a null check.
QAction* MenuAction(QMenu* menu, const char* name) {
  for (QAction* action : menu->actions())
    if (action->objectName() == QLatin1String(name)) return action;
  qFatal("no action %s", name);
}

// Answers the dialogs with prepared names.
class ScriptedChooser : public FileChooser {
 public:
  QString ConstantsFileToOpen(QWidget*, const QString& folder) override {
    asked_folder = folder;
    return open;
  }
  // Stores the suggested name in the same field that the open dialog uses for its folder:
  // asked_folder tells what the latest of the two dialogs was given.
  QString ConstantsFileToSave(QWidget*, const QString& suggested) override {
    asked_folder = suggested;
    return save;
  }
  std::optional<ResultsTarget> ResultsFileToSave(QWidget*, const QString&) override {
    return std::nullopt;
  }
  // An empty name stands for a dialog the user cancelled, which is also the state each test starts
  // from.
  QString open, save, asked_folder;
};

// Answers every question the same way and counts them.
class ScriptedConfirmation : public Confirmation {
 public:
  bool Confirm(QWidget*, const QString&, const QString& question, const QString&) override {
    questions << question;
    return answer;
  }
  // Kept in a list apart from that of Confirm(), so a test can count the questions at closing
  // without those asked before a replacement.
  SaveAnswer AskToSave(QWidget*, const QString&, const QString& question) override {
    save_questions << question;
    return save_answer;
  }
  // By default replacements are agreed to, so tests that type texts and then open a file need no
  // set-up of their own.
  bool answer = true;
  QStringList questions;
  // By default closing over edits is refused; a test that wants the window closed has to choose
  // another answer.
  SaveAnswer save_answer = SaveAnswer::Cancel;
  QStringList save_questions;
};

}  // namespace

// Runs the real windows with message box, file dialogs and questions replaced by the members
// below. Each test gets new windows, an empty folder and cleared settings from init(), acts
// through Commands(), the menus or events, and then compares field texts, file bytes and what the
// replacements recorded.
class ConstantsFileCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> directory_;
  // Is given the addresses of the three members below. Those are destroyed before this one when
  // the object goes, so cleanup() empties it first.
  FurnaceWindows windows_;
  RecordingPresenter presenter_;
  ScriptedChooser chooser_;
  ScriptedConfirmation confirmation_;

  // Fetched anew at each call because some tests replace windows_; a reference kept across such a
  // replacement would dangle.
  ConstantsFileCommands& Commands() { return windows_.Menu->ConstantsFiles(); }
  QString Path(const char* name) const { return directory_->filePath(QString::fromUtf8(name)); }
  // All 129 texts of the windows, in one list.
  QStringList WindowTexts() const {
    // The order is fixed, globals first and then section by section, so two lists can be compared
    // directly: 3 + 42 * 3 = 129 texts.
    QStringList texts;
    for (GlobalField f : kGlobals) texts << QString::fromStdString(windows_.Form3->GlobalText(f));
    for (int n = 1; n <= 42; ++n)
      for (SectionField f : kSectionFields)
        texts << QString::fromStdString(windows_.Form2->SectionText(n, f));
    return texts;
  }
  // Gives every field an odd text of its own.
  void TypeOddTexts() {
    // These texts contain what a file of name=value lines could spoil: blanks at both ends, a
    // leading "#" as in a comment line, and a second "=".
    windows_.Form3->SetGlobalText(GlobalField::TimeStep, " 100 ");
    windows_.Form3->SetGlobalText(GlobalField::ModeCount, "#4");
    windows_.Form3->SetGlobalText(GlobalField::Conductivity, "0,2=A");
    for (int n = 1; n <= 42; ++n) {
      // Gives 1 for section 1 and 0 for sections 7, 14 and so on up to 42, so neighbouring
      // sections differ and a shifted section would be noticed.
      windows_.Form2->SectionEdit(n, SectionField::PointCount)->setText(QString::number(n % 7));
      // The section number stands inside the text: section 1 gets a tab, "11,5" and a blank,
      // section 42 a tab, "142,5" and a blank.
      windows_.Form2->SectionEdit(n, SectionField::SegmentLength)
          ->setText(QStringLiteral("\t1%1,5 ").arg(n));
      // Odd sections end in a Cyrillic letter, which takes two bytes in UTF-8; even sections are
      // left empty, so a name with nothing after its "=" is covered too.
      windows_.Form2->SectionEdit(n, SectionField::SetTemperature)
          ->setText(n % 2 ? QStringLiteral("0,3е") : QString());
    }
  }

 private slots:
  void initTestCase() {
    // Settings of this test only.
    static QTemporaryDir settings;
    // Has to come before the first QSettings object is made, since the path applies to objects
    // created afterwards. The directory is static so that it outlives all the tests.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  }
  void init() {
    // The recent files outlive the windows through these settings. Cleared before the windows are
    // created, they cannot bring entries of an earlier test into the menu.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "furnace", "furnace").clear();
    directory_ = std::make_unique<QTemporaryDir>();
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    presenter_.messages.clear();
    windows_.Form1->SetMessagePresenter(&presenter_);
    windows_.Menu->SetFileChooser(&chooser_);
    windows_.Menu->SetConfirmation(&confirmation_);
    // Assigned in place after their addresses were handed over: the pointers in the windows stay
    // valid while answers and records go back to their defaults.
    chooser_ = ScriptedChooser();
    confirmation_ = ScriptedConfirmation();
  }
  void cleanup() {
    // Before the directory and the members the windows point to; see windows_.
    windows_ = FurnaceWindows();
    directory_.reset();
  }

  void openReplacesEveryField() {
    // Fills all fields first, so those the file does not name must visibly return to their
    // defaults. The default answer of confirmation_ lets the file replace these unsaved texts.
    TypeOddTexts();
    // Covers CRLF line ends, a blank kept after "=", and a split at the first "=": D42 becomes
    // "x=y". The text need not be a number to be accepted.
    WriteFile(Path("a.txt"), "# set A\r\nK=0\r\nT1= 0,5\r\nD42=x=y\r\n");
    QVERIFY(Commands().Open(Path("a.txt")));
    QVERIFY(presenter_.messages.empty());
    furnace::FieldTextTable expected;  // the defaults, with the file's texts
    expected.SetGlobalText(GlobalField::ModeCount, "0");
    expected.SetSectionText(1, SectionField::SetTemperature, " 0,5");
    expected.SetSectionText(42, SectionField::PointCount, "x=y");
    for (GlobalField f : kGlobals) QCOMPARE(windows_.Form3->GlobalText(f), expected.GlobalText(f));
    for (int n = 1; n <= 42; ++n)
      for (SectionField f : kSectionFields)
        QCOMPARE(windows_.Form2->SectionText(n, f), expected.SectionText(n, f));
    // "[*]" is Qt's place for the modified mark; windowTitle() returns it literally, whether or
    // not the mark is shown.
    QCOMPARE(windows_.Form1->windowTitle(), QStringLiteral("сама прога — a.txt[*]"));
    QVERIFY(!windows_.Form1->isWindowModified());
    // The modified state follows from comparing texts, not from the fact of an edit: 11 differs
    // from the default 10 that the file left in place, and typing 10 again clears the mark.
    windows_.Form2->SectionEdit(5, SectionField::SegmentLength)->setText(QStringLiteral("11"));
    QVERIFY(windows_.Form1->isWindowModified());
    windows_.Form2->SectionEdit(5, SectionField::SegmentLength)->setText(QStringLiteral("10"));
    QVERIFY(!windows_.Form1->isWindowModified());
  }

  void saveThenReopenGivesTheSameTexts() {
    TypeOddTexts();
    const QStringList typed = WindowTexts();
    // The target exists already, so this also covers replacing a file.
    WriteFile(Path("set.txt"), "old");
    QVERIFY(Commands().SaveTo(Path("set.txt")));
    QVERIFY(presenter_.messages.empty());
    const QByteArray saved = FileBytes(Path("set.txt"));
    QCOMPARE(saved.count('\n'), 130);  // a comment and the 129 fields
    // Shows the order of the fields, globals and then D, L, T of each section, and that the texts
    // are written raw: the blank after 100 and the tab before 11,5 are there. The last two bytes
    // before the line end are the Cyrillic letter in UTF-8.
    QVERIFY(saved.contains("\nS= 100 \nK=#4\nA=0,2=A\nD1=1\nL1=\t11,5 \nT1=0,3\xD0\xB5\n"));

    // New windows start from the default texts, so the typed ones can only come back from the
    // file.
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    // The new windows know none of the replacements. The chooser is left out because the Save()
    // below already has a current file and needs no dialog.
    windows_.Form1->SetMessagePresenter(&presenter_);
    windows_.Menu->SetConfirmation(&confirmation_);
    QVERIFY(windows_.Menu->ConstantsFiles().Open(Path("set.txt")));
    QCOMPARE(WindowTexts(), typed);
    // Saving again writes the same bytes.
    QVERIFY(windows_.Menu->ConstantsFiles().Save());
    QCOMPARE(FileBytes(Path("set.txt")), saved);
  }

  // Edits that no file holds are replaced only when the user agrees; the
  // start texts, an opened or a saved file count as held.
  void openOverChangesAsksFirst() {
    WriteFile(Path("a.txt"), "K=7\n");
    WriteFile(Path("b.txt"), "K=8\n");
    QVERIFY(Commands().Open(Path("a.txt")));
    QVERIFY(confirmation_.questions.isEmpty());
    windows_.Form2->SectionEdit(9, SectionField::PointCount)->setText(QStringLiteral("70"));
    confirmation_.answer = false;
    // A refusal makes Open() return false and leaves the edited field, the other texts and the
    // current file as they were.
    QVERIFY(!Commands().Open(Path("b.txt")));
    QCOMPARE(confirmation_.questions.size(), 1);
    QVERIFY(confirmation_.questions[0].contains(QStringLiteral("b.txt")));
    QCOMPARE(windows_.Form2->SectionText(9, SectionField::PointCount), "70");
    QCOMPARE(windows_.Form3->GlobalText(GlobalField::ModeCount), "7");
    QCOMPARE(Commands().CurrentFile(), Path("a.txt"));
    confirmation_.answer = true;
    QVERIFY(Commands().Open(Path("b.txt")));
    // b.txt does not name D9, so the edited 70 gives way to the default 7 and not to something
    // kept from before.
    QCOMPARE(windows_.Form2->SectionText(9, SectionField::PointCount), "7");
    QCOMPARE(windows_.Form3->GlobalText(GlobalField::ModeCount), "8");
    QCOMPARE(confirmation_.questions.size(), 2);
    // A refused file asks nothing.
    windows_.Form3->SetGlobalText(GlobalField::ModeCount, "9");
    // The edit of K would call for a question, yet the count stays at 2: the file is read and
    // checked before the user is asked.
    WriteFile(Path("bad.txt"), "X=1\n");
    QVERIFY(!Commands().Open(Path("bad.txt")));
    QCOMPARE(confirmation_.questions.size(), 2);
  }

  void refusedFileChangesNoField_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("where");
    // D43 lies beyond the 42 sections. The valid K=1 before it must not be applied either, so the
    // whole file has to be checked before a field changes.
    QTest::newRow("unknown name") << QByteArray("K=1\nD43=5\n") << QStringLiteral(", строка 2: ");
    QTest::newRow("line without =") << QByteArray("# x\r\nK=1\r\n\r\nnothing\r\n") << QStringLiteral(", строка 4: ");
  }
  void refusedFileChangesNoField() {
    QFETCH(QByteArray, content);
    QFETCH(QString, where);
    TypeOddTexts();
    const QStringList typed = WindowTexts();
    WriteFile(Path("bad.txt"), content);
    QVERIFY(!Commands().Open(Path("bad.txt")));
    QCOMPARE(WindowTexts(), typed);
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QVERIFY2(presenter_.messages[0].text.contains(Path("bad.txt") + where),
             qPrintable(presenter_.messages[0].text));
    QCOMPARE(windows_.Form1->windowTitle(), QStringLiteral("сама прога"));
    QVERIFY(Commands().CurrentFile().isEmpty());
  }

  // A folder that takes no new file: the save says so and the old file stays.
  void saveIntoUnwritableFolderKeepsOldFile() {
    const QString folder = Path("ro");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray folder_name = folder.toLocal8Bit();
    // QVERIFY, QCOMPARE and QSKIP return from the function at once, so the clean-up is tied to the
    // scope. Without it the temporary folder could not be removed. Where nothing was mounted the
    // unmount just fails, which is ignored.
    auto restore = qScopeGuard([&] {
      ::umount2(folder_name.constData(), MNT_DETACH);
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (geteuid() == 0) {
      // Root writes into any folder; a read-only file system stops it too.
      if (::mount("tmpfs", folder_name.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a small tmpfs here");
      // Written after the mount, which hides the folder's former content, and before the remount,
      // which forbids writing.
      WriteFile(folder + "/set.txt", "old");
      QCOMPARE(::mount("tmpfs", folder_name.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    } else {
      WriteFile(folder + "/set.txt", "old");
      // The old file itself stays writable; what the folder refuses is a new entry. The save is
      // expected to fail here, so it must not fall back to overwriting the old file in place.
      QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QVERIFY(!Commands().SaveTo(folder + "/set.txt"));
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("Ошибка доступа к файлу ") + folder + "/set.txt");
    QCOMPARE(FileBytes(folder + "/set.txt"), QByteArray("old"));
    // A failed save does not make its target the current file.
    QVERIFY(Commands().CurrentFile().isEmpty());
  }

  void lineBreakInAFieldIsRefusedByName() {
    windows_.Form2->SetSectionText(20, SectionField::SetTemperature, "0,3\n1");
    // Whether a line edit keeps a line break is up to Qt; without one there is nothing to refuse.
    if (windows_.Form2->SectionText(20, SectionField::SetTemperature) != "0,3\n1")
      QSKIP("the field does not keep a line break");
    WriteFile(Path("set.txt"), "old");
    QVERIFY(!Commands().SaveTo(Path("set.txt")));
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    // The message names the field as the file does. Written out, the text would give the lines
    // "T20=0,3" and "1", and the second has no "=", which Open() refuses.
    QVERIFY(presenter_.messages[0].text.contains(QStringLiteral("T20")));
    QCOMPARE(FileBytes(Path("set.txt")), QByteArray("old"));
  }

  // The menu's commands through the dialogs, and the recent files.
  void menuCommandsAndRecentFiles() {
    QMenu* file = windows_.Form1->FileMenu();
    const auto action = [file](const char* name) { return MenuAction(file, name); };
    QVERIFY(action("OpenConstants") != nullptr);
    QCOMPARE(action("OpenConstants")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(action("SaveConstants")->shortcut(), QKeySequence(QKeySequence::Save));
    // The entries for recent files exist from the start and are hidden while they have no file.
    QVERIFY(!action("RecentConstants1")->isVisible());

    // Ctrl+S with no current file asks for one.
    chooser_.save = Path("first.txt");
    action("SaveConstants")->trigger();
    QCOMPARE(Commands().CurrentFile(), Path("first.txt"));
    chooser_.save = Path("second.txt");
    action("SaveConstantsAs")->trigger();
    QCOMPARE(Commands().CurrentFile(), Path("second.txt"));
    // The newest file comes first; saving counts as use just as opening does.
    QCOMPARE(action("RecentConstants1")->data().toString(), Path("second.txt"));
    QCOMPARE(action("RecentConstants2")->data().toString(), Path("first.txt"));
    QVERIFY(action("RecentConstants1")->text().endsWith(QStringLiteral("second.txt")));

    // Changed on disk behind the program's back, so the 9 below proves that the entry reads the
    // file again.
    WriteFile(Path("first.txt"), "K=9\n");
    action("RecentConstants2")->trigger();
    QVERIFY(confirmation_.questions.isEmpty());  // everything was saved
    QCOMPARE(windows_.Form3->GlobalText(GlobalField::ModeCount), "9");
    QCOMPARE(action("RecentConstants1")->data().toString(), Path("first.txt"));

    chooser_.open.clear();  // cancelled: nothing changes
    action("OpenConstants")->trigger();
    // With a current file the dialog starts in that file's folder.
    QCOMPARE(chooser_.asked_folder, directory_->path());
    QCOMPARE(Commands().CurrentFile(), Path("first.txt"));
    QVERIFY(presenter_.messages.empty());
    QCOMPARE(action("RecentConstants2")->data().toString(), Path("second.txt"));

    // A recent file that is gone: the box, and it leaves the list.
    QVERIFY(QFile::remove(Path("second.txt")));
    // Opening fails with one message, the list drops the name, and the current file remains the
    // one opened before.
    action("RecentConstants2")->trigger();
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QVERIFY(!action("RecentConstants2")->isVisible());
    QCOMPARE(Commands().CurrentFile(), Path("first.txt"));

    // Remembered for the next session.
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    QCOMPARE(MenuAction(windows_.Form1->FileMenu(), "RecentConstants1")->data().toString(),
             Path("first.txt"));

    // An "&" of a name is shown as itself, not taken as the entry's key
    // (the text as shown: the keys' "&" removed, "&&" shown as "&").
    WriteFile(Path("a&b.txt"), "K=5\n");
    // The new windows were given none of the replacements and need none: they hold the start
    // texts, so neither a question nor a dialog comes up.
    QVERIFY(Commands().Open(Path("a&b.txt")));
    QAction* recent = MenuAction(windows_.Form1->FileMenu(), "RecentConstants1");
    // The entry's text is "&1 a&&b.txt". With the name's "&" not doubled, iconText() would drop it
    // and give "1 ab.txt".
    QCOMPARE(recent->iconText(), QStringLiteral("1 a&b.txt"));
    // The key belongs to the entry's number, not to a letter of the file name.
    QCOMPARE(QKeySequence::mnemonic(recent->text()), QKeySequence(Qt::ALT | Qt::Key_1));
  }

  // Opening a file, "Применить ко всем секциям" and "Тексты по умолчанию"
  // are steps of "Правка → Отменить"/"Повторить": undone, they give back
  // the texts they replaced (and, for a file, the current file and title);
  // a field typed into after them keeps its text.
  void bulkChangesCanBeUndone() {
    QMenu* edit = windows_.Form1->EditMenu();
    QAction* undo = MenuAction(edit, "Undo");
    QAction* redo = MenuAction(edit, "Redo");
    QVERIFY(!undo->isEnabled());
    WriteFile(Path("a.txt"), "K=7\n");
    WriteFile(Path("b.txt"), "K=8\nD9=2\n");
    QVERIFY(Commands().Open(Path("a.txt")));
    // Typed after a.txt was opened and in no file: the step that opens b.txt has to remember it,
    // or undoing would bring back 7 instead of 70.
    windows_.Form2->SectionEdit(9, SectionField::PointCount)->setText(QStringLiteral("70"));
    QVERIFY(Commands().Open(Path("b.txt")));
    QCOMPARE(undo->text(), QStringLiteral("Отменить: Открыть b.txt"));
    undo->trigger();
    QCOMPARE(windows_.Form3->GlobalText(GlobalField::ModeCount), "7");
    QCOMPARE(windows_.Form2->SectionText(9, SectionField::PointCount), "70");
    QCOMPARE(Commands().CurrentFile(), Path("a.txt"));
    QCOMPARE(windows_.Form1->windowTitle(), QStringLiteral("сама прога — a.txt[*]"));
    // The title names a.txt again, but the restored 70 is not in that file, so the windows count
    // as modified.
    QVERIFY(windows_.Form1->isWindowModified());
    redo->trigger();
    QCOMPARE(windows_.Form2->SectionText(9, SectionField::PointCount), "2");
    QCOMPARE(Commands().CurrentFile(), Path("b.txt"));
    QVERIFY(!windows_.Form1->isWindowModified());
    // The first file undone as well: back to no file and the designed caption.
    undo->trigger();
    // The first undo takes back b.txt, the second a.txt.
    undo->trigger();
    QVERIFY(Commands().CurrentFile().isEmpty());
    QCOMPARE(windows_.Form1->windowTitle(), QStringLiteral("сама прога"));
    QCOMPARE(windows_.Form3->GlobalText(GlobalField::ModeCount), "4");

    // Applied through the field's context menu, as the user does.
    windows_.Form2->SectionEdit(27, SectionField::SetTemperature)->setText(QStringLiteral("0,45"));
    // The caller owns the menu that is returned, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(windows_.Form2->FieldContextMenu(27, SectionField::SetTemperature));
    MenuAction(menu.get(), "ApplyToAllSections")->trigger();
    QCOMPARE(windows_.Form2->SectionText(1, SectionField::SetTemperature), "0,45");
    // An edit made after the step; undoing the step must leave it alone.
    windows_.Form2->SectionEdit(3, SectionField::SegmentLength)->setText(QStringLiteral("12"));
    QCOMPARE(undo->text(), QStringLiteral("Отменить: Применить ко всем секциям"));
    undo->trigger();
    for (int n = 1; n <= 42; ++n)
      QCOMPARE(windows_.Form2->SectionText(n, SectionField::SetTemperature), n == 27 ? "0,45" : "0,3");
    QCOMPARE(windows_.Form2->SectionText(3, SectionField::SegmentLength), "12");

    // "Тексты по умолчанию" asks first; refused, nothing changes.
    const qsizetype asked = confirmation_.questions.size();
    confirmation_.answer = false;
    MenuAction(edit, "DefaultTexts")->trigger();
    // Counted from the number taken just before, since opening b.txt over the edit above has
    // already asked a question.
    QCOMPARE(confirmation_.questions.size(), asked + 1);
    QCOMPARE(windows_.Form2->SectionText(3, SectionField::SegmentLength), "12");
    QVERIFY(!undo->text().contains(QStringLiteral("Тексты")));
    confirmation_.answer = true;
    MenuAction(edit, "DefaultTexts")->trigger();
    // Builds the expected list from a fresh table in the same order as WindowTexts(); the two
    // loops must stay alike for the comparison to hold.
    QCOMPARE(WindowTexts(), [] {
      QStringList defaults;
      const furnace::FieldTextTable table;
      for (GlobalField f : kGlobals) defaults << QString::fromStdString(table.GlobalText(f));
      for (int n = 1; n <= 42; ++n)
        for (SectionField f : kSectionFields) defaults << QString::fromStdString(table.SectionText(n, f));
      return defaults;
    }());
    undo->trigger();
    QCOMPARE(windows_.Form2->SectionText(3, SectionField::SegmentLength), "12");
    QCOMPARE(windows_.Form2->SectionText(27, SectionField::SetTemperature), "0,45");
  }

  // Ctrl+Z outside a field undoes the last step of the history; in a field
  // it is the field's own undo and leaves the history alone.
  void ctrlZInAFieldIsTheFieldsOwn() {
    windows_.Form1->show();
    windows_.Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows_.Form2));
    QLineEdit* t1 = windows_.Form2->SectionEdit(1, SectionField::SetTemperature);
    windows_.Form2->activateWindow();
    t1->setFocus();
    // Puts the cursor behind the text without selecting it, so the key adds to "0,3" and does not
    // replace it.
    t1->end(false);
    // Real key events are needed here: QLineEdit::setText() clears the field's own undo history,
    // and the Ctrl+Z below would have nothing to take back.
    QTest::keyClicks(t1, QStringLiteral("5"));
    QCOMPARE(t1->text(), QStringLiteral("0,35"));
    windows_.Form2->ApplyToAllSections(1, SectionField::SetTemperature);
    QCOMPARE(windows_.Form2->SectionText(2, SectionField::SetTemperature), "0,35");
    QTest::keyClick(t1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(t1->text(), QStringLiteral("0,3"));  // the field's own undo
    QCOMPARE(windows_.Form2->SectionText(2, SectionField::SetTemperature), "0,35");
    // The results view has no text undo of its own, so the same keys reach the history and take
    // back the step that filled section 2.
    QTest::keyClick(windows_.Form1->ResultsView(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(windows_.Form2->SectionText(2, SectionField::SetTemperature), "0,3");
    // One undo emptied the history, so typing into the field had not added a step of its own.
    QVERIFY(!Commands().History().Stack().canUndo());
  }

  // Ending the program over edits that no file holds asks first:
  // "Отмена" keeps it, "Не сохранять" ends it, "Сохранить" saves and ends
  // it (and keeps it when the save is cancelled).
  void closingOverUnsavedEditsAsks() {
    TForm1* form1 = windows_.Form1.get();
    form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(form1));
    // close() returns false when the window refuses to close, which is how the tests below tell
    // the answers apart.
    QVERIFY(form1->close());  // nothing edited: no question
    QVERIFY(confirmation_.save_questions.isEmpty());

    // Closing hid the window; it has to be visible again for the next attempt.
    form1->show();
    windows_.Form3->SetGlobalText(GlobalField::ModeCount, "6");
    confirmation_.save_answer = Confirmation::SaveAnswer::Cancel;
    QVERIFY(!form1->close());
    QVERIFY(form1->isVisible());
    QCOMPARE(confirmation_.save_questions.size(), 1);
    // "Сохранить" without a current file asks for a name; cancelled, it stays.
    confirmation_.save_answer = Confirmation::SaveAnswer::Save;
    chooser_.save.clear();
    // Goes through the menu, which must ask the same question. trigger() returns nothing, so the
    // result is read from the window's visibility.
    MenuAction(form1->FileMenu(), "Exit")->trigger();
    QVERIFY(form1->isVisible());
    chooser_.save = Path("kept.txt");
    QVERIFY(form1->close());
    // One question for the cancelled close, one for Exit, one for the close that saved.
    QCOMPARE(confirmation_.save_questions.size(), 3);
    QVERIFY(FileBytes(Path("kept.txt")).contains("\nK=6\n"));

    form1->show();
    windows_.Form3->SetGlobalText(GlobalField::ModeCount, "5");
    confirmation_.save_answer = Confirmation::SaveAnswer::Discard;
    QVERIFY(form1->close());
    // The fourth question names the file, because the save above made kept.txt the current one.
    QVERIFY(confirmation_.save_questions[3].contains(QStringLiteral("kept.txt")));
    // Still 6 and not 5: closing without saving wrote nothing.
    QVERIFY(FileBytes(Path("kept.txt")).contains("\nK=6\n"));
  }

  void droppedFileOpens_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "Form1";
    QTest::newRow("a section field") << "Edit63";
    QTest::newRow("global window") << "Form3";
  }
  void droppedFileOpens() {
    QFETCH(QString, window);
    // The casts give the branches one common pointer type, which the conditional operator needs.
    // Any other name is looked up as a line edit of Form2.
    QWidget* target = window == "Form1"   ? static_cast<QWidget*>(windows_.Form1.get())
                      : window == "Form3" ? static_cast<QWidget*>(windows_.Form3)
                                          : windows_.Form2->findChild<QLineEdit*>(window);
    WriteFile(Path("dropped.txt"), "D20=3\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("dropped.txt"))});
    // A drop is preceded by an enter event that the target has to accept, so both are sent as Qt
    // would. sendEvent() returns after the event was handled, and the results can be checked at
    // once.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Section 20 gets the text whichever target took the drop: the file was opened, not inserted
    // as text into the field it fell on.
    QCOMPARE(windows_.Form2->SectionText(20, SectionField::PointCount), "3");
    QCOMPARE(Commands().CurrentFile(), Path("dropped.txt"));
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included below; without it the test would not link.
FURNACE_UI_TEST_MAIN(ConstantsFileCommandsTest)
#include "constants_file_commands_test.moc"
