// The main window's menus beyond the constants files: the copy commands, the
// list's context menu, "Сохранить результаты как…" in both encodings, the
// about box, the decimal separator's menu, F9, and the field of a bad text
// selected after the error box.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

#include "engine/constants/field_text_table.h"
#include "engine/numbers/run_error.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/app/application.h"
#include "ui/app/decimal_separator_menu.h"
#include "ui/files/file_chooser.h"
#include "ui/app/main_menu.h"
#include "ui/common/confirmation.h"
#include "ui/files/program_settings.h"
#include "ui/files/window_places.h"
#include "ui/results/results_commands.h"
#include "ui_test_support.h"

using furnace::ReportEncoding;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives the text "<cannot read>",
// so a comparison fails with that text visible, and a missing file is not mistaken for an empty
// one.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read>";
  return file.readAll();
}

// Finds an action among the menu's direct entries, not those of its submenus. The lookup goes by
// object name, which leaves the tests independent of the visible wording. A name not found ends
// the whole test program through qFatal, so callers use the result without a null check.
QAction* MenuAction(QMenu* menu, const char* name) {
  for (QAction* action : menu->actions())
    if (action->objectName() == QLatin1String(name)) return action;
  qFatal("no action %s", name);
}

// The texts in menu order, as a user would read them: separators and hidden actions are left out,
// while the "&" of a mnemonic stays in the text. A submenu counts as one entry under its own
// title.
QStringList ActionTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->isVisible()) texts << action->text();
  return texts;
}

// Stands in for the file dialogs. A test puts its choice into `results` before it triggers the
// command; left unset, it answers with no target, and the two constants dialogs return an empty
// path whatever the test does.
class ScriptedChooser : public FileChooser {
 public:
  QString ConstantsFileToOpen(QWidget*, const QString&) override { return {}; }
  QString ConstantsFileToSave(QWidget*, const QString&) override { return {}; }
  std::optional<ResultsTarget> ResultsFileToSave(QWidget*, const QString&) override {
    return results;
  }
  std::optional<ResultsTarget> results;
};

// Records, with each box, which constants windows were visible while it was
// shown.
class VisibilityPresenter : public RecordingPresenter {
 public:
  // The base class records the box first, then the visibility is sampled while the caller is still
  // inside ShowMessage. Each box overwrites the two flags, so after several boxes they describe
  // the last one.
  void ShowMessage(QWidget* owner, const QString& caption, const QString& text, Icon icon) override {
    RecordingPresenter::ShowMessage(owner, caption, text, icon);
    form2_visible = windows->Form2->isVisible();
    form3_visible = windows->Form3->isVisible();
  }
  // Points at the fixture's FurnaceWindows member, not at the forms themselves, and so stays good
  // when a test assigns a new set of windows. It must be set before the first box is shown.
  const FurnaceWindows* windows = nullptr;
  bool form2_visible = false, form3_visible = false;
};

// Covers the cases in which the encodings differ: Cyrillic letters, the euro sign, and a snowman
// that Windows-1251 does not have. The empty last line makes a complete output end in two line
// ends, which shows whether the final line was dropped.
const QStringList kLines = {"Секция 1. Источник=0,5.включился=-3", "№ Ёё \u20AC \u2603", ""};

}  // namespace

// Each test gets new windows and an empty working directory, but the settings directory is shared
// by the whole run. A test that stores a setting therefore has to bring it back or clear it, or
// later tests start from another state.
class MainMenuTest : public QObject {
  Q_OBJECT

 private:
  // Held by pointer so that cleanup() can choose the moment of deletion, after the process has
  // left the directory.
  std::unique_ptr<QTemporaryDir> directory_;
  QString previous_directory_;
  FurnaceWindows windows_;
  VisibilityPresenter presenter_;
  ScriptedChooser chooser_;

  TForm1* Form1() const { return windows_.Form1.get(); }
  void AppendLines(const QStringList& lines) {
    for (const QString& line : lines) Form1()->Results().AppendLine(line.toStdString());
    Form1()->Results().PublishAppended();
  }
  // An absolute path in the test's own directory. The export button's relative "1.txt" lands in
  // the same place, because init() makes that directory the current one.
  QString Path(const char* name) const { return directory_->filePath(QString::fromUtf8(name)); }

 private slots:
  // Sends the user's INI settings to a temporary directory before any window is created, so the
  // tests neither read nor change real preferences. The directory is static because it has to
  // outlast all the tests, not just this function.
  void initTestCase() {
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  }
  // The working directory is changed before the windows exist, and the presenter and chooser are
  // in place before the main window is shown. A failed check here ends the set-up early and the
  // test itself is not run.
  void init() {
    directory_ = std::make_unique<QTemporaryDir>();
    previous_directory_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(directory_->path()));
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    // Assigning a new presenter drops the boxes of the previous test and also resets its `windows`
    // pointer to null, which is why that pointer is set on the next line and not earlier.
    presenter_ = VisibilityPresenter();
    presenter_.windows = &windows_;
    Form1()->SetMessagePresenter(&presenter_);
    windows_.Menu->SetFileChooser(&chooser_);
    // Clears the previous test's choice in place. The menu was given the object's address, so it
    // sees this new state and whatever a test later puts into `results`.
    chooser_ = ScriptedChooser();
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
  }
  // The windows go first, while the presenter and chooser they were given still exist. Then the
  // process leaves the temporary directory, and only after that is the directory removed.
  void cleanup() {
    windows_ = FurnaceWindows();
    QDir::setCurrent(previous_directory_);
    directory_.reset();
  }

  // The lists are compared as a whole, so a new, renamed or reordered menu entry has to be entered
  // here too.
  void menus() {
    QCOMPARE(ActionTexts(Form1()->FileMenu()),
             (QStringList{"Открыть константы…", "Сохранить константы", "Сохранить константы как…",
                          "Сохранить результаты как…", "Выход"}));
    QCOMPARE(ActionTexts(Form1()->EditMenu()),
             (QStringList{"Отменить", "Повторить", "Копировать все результаты", "Копировать строку",
                          "Тексты по умолчанию…"}));
    QCOMPARE(ActionTexts(Form1()->ViewMenu()),
             (QStringList{"&Температуры секции…", "&Серия расчётов…", "Таблица &результатов",
                          "&Сравнить расчёты…", "&Десятичный разделитель"}));
    QCOMPARE(ActionTexts(Form1()->HelpMenu()), QStringList{"О программе"});
    // The context menu is made for the caller, who owns it; the unique_ptr deletes it at the end
    // of the test.
    std::unique_ptr<QMenu> context(windows_.Menu->ResultsContextMenu());
    QCOMPARE(ActionTexts(context.get()),
             (QStringList{"Копировать все результаты", "Копировать строку", "Сохранить результаты как…"}));
    QCOMPARE(Form1()->ResultsView()->contextMenuPolicy(), Qt::CustomContextMenu);
    // The designed client area keeps its size and place below the menu bar.
    QCOMPARE(Form1()->ClientArea()->geometry(), QRect(0, Form1()->MenuBar()->height(), 526, 400));

    // Comes last, because it closes the window that the checks above look at.
    MenuAction(Form1()->FileMenu(), "Exit")->trigger();
    QVERIFY(!Form1()->isVisible());
  }

  void copyCommands() {
    AppendLines(kLines);
    // An emptied clipboard keeps text left by another test or program from influencing the next
    // check.
    QApplication::clipboard()->clear();
    MenuAction(Form1()->EditMenu(), "CopyResultLine")->trigger();  // no line chosen
    QCOMPARE(QApplication::clipboard()->text(), QString());
    MenuAction(Form1()->EditMenu(), "CopyAllResults")->trigger();
    // Copying everything puts a line feed after each line, the last one included, so the three
    // lines here end in two line feeds.
    QCOMPARE(QApplication::clipboard()->text(), kLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QListView* list = Form1()->ResultsView();
    list->setCurrentIndex(list->model()->index(1, 0));
    MenuAction(Form1()->EditMenu(), "CopyResultLine")->trigger();
    // A single copied line carries no line end.
    QCOMPARE(QApplication::clipboard()->text(), kLines[1]);
    // The keys as the menus show them.
    QApplication::setActiveWindow(Form1());
    // Key shortcuts are matched against the active window and its focus, so both are set before
    // the keys are sent.
    list->setFocus();
    // The clipboard still holds only the second line from the step before, so finding the whole
    // list in it proves that this key did the copying. The single-line key below is checked
    // against a different row for the same reason.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), kLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), kLines[0]);
  }

  // The same bytes as the export to 1.txt, or UTF-8 with LF; an existing
  // file is replaced and keeps its permissions.
  void saveResultsAs_data() {
    // The enum travels through the data table as an int and is cast back in the test, which spares
    // it a registration as a Qt metatype.
    QTest::addColumn<int>("encoding");
    QTest::newRow("Windows-1251") << int(ReportEncoding::Windows1251CrLf);
    QTest::newRow("UTF-8") << int(ReportEncoding::Utf8Lf);
  }
  void saveResultsAs() {
    QFETCH(int, encoding);
    AppendLines(kLines);
    // Exports the same list to 1.txt in the current directory. The Windows-1251 row takes that
    // file as its expected result; the UTF-8 row builds its expectation from the lines instead.
    QTest::mouseClick(Form1()->findChild<QPushButton*>(QStringLiteral("Button4")), Qt::LeftButton);
    {
      QFile old(Path("saved.txt"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      // 500 bytes are more than the new content needs, so any part of the old file left at the end
      // would show up in the comparison.
      old.write(QByteArray(500, 'x'));
    }
    // Mode 0604 is not what a new file would get under a usual umask (0644 with 022), so finding
    // it again later means that it was carried over.
    QCOMPARE(::chmod(QFile::encodeName(Path("saved.txt")).constData(), 0604), 0);
    chooser_.results = FileChooser::ResultsTarget{Path("saved.txt"), ReportEncoding(encoding)};
    MenuAction(Form1()->FileMenu(), "SaveResultsAs")->trigger();
    QVERIFY(presenter_.messages.empty());
    const QByteArray expected = ReportEncoding(encoding) == ReportEncoding::Windows1251CrLf
                                    ? FileBytes(QStringLiteral("1.txt"))
                                    : (kLines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    QCOMPARE(FileBytes(Path("saved.txt")), expected);
    // Checks the expectation itself. If both files were unreadable, FileBytes would return the
    // same text for each and the comparison above would pass; the two line ends rule that out.
    QVERIFY(expected.endsWith(ReportEncoding(encoding) == ReportEncoding::Windows1251CrLf ? "\r\n\r\n" : "\n\n"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(Path("saved.txt")).constData(), &info), 0);
    // The mask removes the file type bits, leaving the nine permission bits to compare.
    QCOMPARE(info.st_mode & 0777, 0604u);
  }

  // The export's texts, with the chosen file's name.
  void saveResultsFailureNamesTheFile() {
    AppendLines(kLines);
    // Two ways to fail: a directory already has the chosen name, and a link leads to a device.
    // SaveTo is called directly, so the chooser plays no part, and each failure must return false
    // and show one box.
    QVERIFY(QDir().mkdir(Path("folder.txt")));
    QVERIFY(!windows_.Menu->ResultsFile().SaveTo(Path("folder.txt"), ReportEncoding::Utf8Lf));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), Path("full.txt")));
    QVERIFY(!windows_.Menu->ResultsFile().SaveTo(Path("full.txt"), ReportEncoding::Utf8Lf));
    QCOMPARE(presenter_.messages.size(), std::size_t{2});
    // The message holds the full chosen path here, where the export button's message says just
    // "1.txt".
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("Ошибка доступа к файлу ") + Path("folder.txt"));
    QVERIFY(presenter_.messages[0].icon == MessagePresenter::Icon::None);
    QCOMPARE(presenter_.messages[1].text, QStringLiteral("Ошибка доступа к файлу ") + Path("full.txt"));
  }

  void about() {
    MenuAction(Form1()->HelpMenu(), "About")->trigger();
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    const QString text = presenter_.messages[0].text;
    QCOMPARE(presenter_.messages[0].caption, QStringLiteral("О программе"));
    QVERIFY(text.startsWith(QStringLiteral("furnace, версия 1.0")));
    QVERIFY(text.contains(QStringLiteral("1.txt")));
    QVERIFY(text.contains(QDir::currentPath()));
    // Longer than a user's text may be in a box, and still shown whole.
    QVERIFY(text.size() > kMessageBoxTextLimit);
    // The recording presenter sees only the text handed to it, so the real box is built here to
    // check what it would display.
    QCOMPARE(ProgramTextBoxFor(Form1(), presenter_.messages[0].caption, text)->text(), text);
    QVERIFY(MessageBoxText(text) != text);  // the rule for user texts stays
  }

  // "Вид → Десятичный разделитель": the runs parse with the chosen
  // separator, the choice is remembered for the next start, and
  // "Из региональных настроек" goes back to the regional one (a comma here).
  void decimalSeparatorMenu() {
    QMenu* menu = windows_.Menu->DecimalSeparators().Menu();
    QCOMPARE(ActionTexts(menu), (QStringList{"Из &региональных настроек «,»", "&Запятая «,»",
                                             "&Точка «.»"}));
    // Holds only while no separator has been stored in the shared settings, which is why this test
    // ends by going back to the regional one.
    QVERIFY(MenuAction(menu, "DecimalFromRegion")->isChecked());
    MenuAction(menu, "DecimalPoint")->trigger();
    QCOMPARE(Form1()->DecimalSeparator(), '.');
    QVERIFY(MenuAction(menu, "DecimalPoint")->isChecked());
    QVERIFY(!MenuAction(menu, "DecimalFromRegion")->isChecked());
    // The default A "0,2" does not parse with a point.
    QTest::mouseClick(Form1()->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("'0,2' is not a valid floating point value."));

    // The next start takes the remembered point; a start-up option holds
    // for its session only.
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    // New windows start with the regional comma even though a point is stored: the stored choice
    // takes effect only through UseRemembered().
    QCOMPARE(Form1()->DecimalSeparator(), ',');  // not before it is applied
    windows_.Menu->DecimalSeparators().UseRemembered();
    QCOMPARE(Form1()->DecimalSeparator(), '.');
    // A semicolon is accepted as a separator but has no menu entry, so no entry may be checked
    // while it is in use.
    windows_.Menu->DecimalSeparators().UseForSession(';');
    QCOMPARE(Form1()->DecimalSeparator(), ';');
    for (QAction* action : windows_.Menu->DecimalSeparators().Menu()->actions())
      QVERIFY(!action->isChecked());
    // The comma is also the regional separator here, yet the explicit comma entry is the one
    // checked, because it was asked for by value.
    windows_.Menu->DecimalSeparators().UseForSession(',');
    QVERIFY(MenuAction(windows_.Menu->DecimalSeparators().Menu(), "DecimalComma")->isChecked());
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    windows_.Menu->DecimalSeparators().UseRemembered();
    // Still the point, although ';' and ',' were used in between: UseForSession() does not
    // overwrite the stored choice.
    QCOMPARE(Form1()->DecimalSeparator(), '.');

    MenuAction(windows_.Menu->DecimalSeparators().Menu(), "DecimalFromRegion")->trigger();
    QCOMPARE(Form1()->DecimalSeparator(), ',');
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    windows_.Menu->DecimalSeparators().UseRemembered();
    QCOMPARE(Form1()->DecimalSeparator(), ',');
    // A comma alone would not tell the two cases apart, since a stored comma looks the same; this
    // checks that the program follows the region again.
    QVERIFY(Form1()->FollowsRegionalDecimalSeparator());
  }

  // A window comes back at the place and size it had when it was hidden,
  // in the next session, and a window never shown stores nothing.
  void windowPlacesAreRemembered() {
    // Created before the windows and not called directly; it lives through both sessions of the
    // test.
    WindowPlaces places;
    // Removes the whole stored group, so the final check on Form2 cannot be upset by an earlier
    // entry. The set of windows is then replaced to begin a session from that empty state.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "furnace", "furnace").remove("windows");
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    windows_.Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows_.Form3));
    windows_.Form3->setGeometry(QRect(123, 145, 400, 180));
    // The geometry is read back and not taken from the request, because the window system may
    // adjust what was asked for.
    const QRect moved = windows_.Form3->geometry();
    windows_.Form3->close();
    // Replacing the whole set of windows plays the part of a program restart; only the settings
    // carry the geometry across.
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    windows_.Form3->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows_.Form3));
    QCOMPARE(windows_.Form3->geometry(), moved);
    QVERIFY(furnace::SavedWindowGeometry(QStringLiteral("Form2")).isEmpty());
  }

  // F9 runs "считать" from the constants windows too.
  void f9Computes() {
    windows_.Form2->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows_.Form2));
    QApplication::setActiveWindow(windows_.Form2);
    // The focus is put into a text field on purpose: the key has to reach the command even while a
    // field is taking keyboard input.
    QLineEdit* field = windows_.Form2->SectionEdit(1, furnace::SectionField::PointCount);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F9);
    // Polls until the list matches, as the run may still be going on when the key event returns.
    QTRY_COMPARE(ModelLines(Form1()->Results()), DataLines("default-run.expected.txt"));
    QVERIFY(presenter_.messages.empty());
  }

  // Ctrl+Q ends the program from each of its windows, in a text field too:
  // the question about the edits comes first, as when the main window closes.
  void quitFromEveryWindow_data() {
    // An empty opener means the main window, which is already open; a name starting with "Button"
    // is clicked as a button, and any other is triggered as an action.
    QTest::addColumn<QString>("opener");  // a button of the main window or a menu action
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "" << "Form1";
    QTest::newRow("section constants") << "Button1" << "Form2";
    QTest::newRow("global constants") << "Button2" << "Form3";
    QTest::newRow("results table") << "ResultsTableAction" << "ResultsTableWindow";
    QTest::newRow("comparison") << "CompareRunsAction" << "RunComparisonWindow";
    QTest::newRow("parameter study") << "ParameterStudyAction" << "ParameterStudyWindow";
    QTest::newRow("section temperatures") << "SectionChartAction" << "SectionChartWindow";
  }
  void quitFromEveryWindow() {
    QFETCH(QString, opener);
    QFETCH(QString, window);
    // Replaces the question boxes. It counts the save questions and gives the answer currently
    // set, which the test changes between its two attempts to quit.
    struct Answers : Confirmation {
      bool Confirm(QWidget*, const QString&, const QString&, const QString&) override { return true; }
      SaveAnswer AskToSave(QWidget*, const QString&, const QString&) override {
        ++asked;
        return answer;
      }
      SaveAnswer answer = SaveAnswer::Cancel;
      int asked = 0;
    } answers;
    windows_.Menu->SetConfirmation(&answers);
    // `answers` is local while the windows live on until cleanup(), so the menu must let go of it
    // on every way out, including the early return of a failed check. Being declared after
    // `answers`, the guard runs before it is destroyed.
    const auto restore = qScopeGuard([this] { windows_.Menu->SetConfirmation(nullptr); });
    // Changes a constant so that there is an edit to ask about when the program is told to quit.
    windows_.Form3->GlobalEdit(furnace::GlobalField::ModeCount)->setText(QStringLiteral("7"));

    if (opener.startsWith(QLatin1String("Button")))
      QTest::mouseClick(Form1()->findChild<QPushButton*>(opener), Qt::LeftButton);
    else if (!opener.isEmpty())
      Form1()->findChild<QAction*>(opener)->trigger();
    // Searches all top-level windows by object name. The visibility test matters because a window
    // may exist while still hidden, which would not prove that the opener worked.
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == window && w->isVisible()) shown = w;
    QVERIFY(shown != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QApplication::setActiveWindow(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    // The key goes to the window itself unless its first text field is visible; then it goes to
    // that field, which must not swallow it.
    QWidget* target = shown;
    if (QLineEdit* field = shown->findChild<QLineEdit*>(); field != nullptr && field->isVisible()) {
      field->setFocus();
      target = field;
    }

    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(answers.asked, 1);
    QVERIFY(Form1()->isVisible());  // "Отмена"
    answers.answer = Confirmation::SaveAnswer::Discard;
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    // The counter runs on from the first attempt, so two means exactly one more question. With
    // Discard as the answer, the main window now closes.
    QCOMPARE(answers.asked, 2);
    QVERIFY(!Form1()->isVisible());
  }

  // After the box of a text that does not parse, its window opens with the
  // whole text selected; while the box is shown, it is not yet open.
  void badFieldIsSelectedAfterTheBox_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::newRow("A, global window") << "Form3" << "Edit1" << "0.2x";
    QTest::newRow("S, global window") << "Form3" << "Edit12" << "сто";
    QTest::newRow("D of section 20") << "Form2" << "Edit63" << "abc";
    QTest::newRow("T zad of section 27") << "Form2" << "Edit11" << "0;3";
  }
  void badFieldIsSelectedAfterTheBox() {
    QFETCH(QString, window);
    QFETCH(QString, edit);
    QFETCH(QString, text);
    // The casts give both branches the common type QWidget*, which the conditional operator needs
    // for two different form classes.
    QWidget* holder = window == "Form2" ? static_cast<QWidget*>(windows_.Form2)
                                        : static_cast<QWidget*>(windows_.Form3);
    QWidget* other = window == "Form2" ? static_cast<QWidget*>(windows_.Form3)
                                       : static_cast<QWidget*>(windows_.Form2);
    // Only the texts needed before the bad one are computed.
    for (int n = 1; n <= 42; ++n)
      windows_.Form2->SectionEdit(n, furnace::SectionField::PointCount)->setText(QStringLiteral("0"));
    // Searched from the holder, because both forms use names such as Edit11 for fields of their
    // own.
    auto* field = holder->findChild<QLineEdit*>(edit);
    field->setText(text);
    QTest::mouseClick(Form1()->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QVERIFY(presenter_.messages[0].icon == MessagePresenter::Icon::Stop);
    QVERIFY(presenter_.messages[0].text.contains(text));
    // These flags were taken while the box was up, so together with the next check they prove the
    // order: first the box, then the window.
    QVERIFY(!presenter_.form2_visible && !presenter_.form3_visible);
    QVERIFY(holder->isVisible());
    QVERIFY(!other->isVisible());
    // Asks the window for its own focus child, which is known even while the window is inactive;
    // after activation the same field must have the application's focus.
    QCOMPARE(holder->focusWidget(), field);
    QApplication::setActiveWindow(holder);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), text);
  }

  // An error that is not a field's leaves the windows as they are.
  void otherErrorsOpenNoWindow() {
    windows_.Form3->findChild<QLineEdit*>(QStringLiteral("Edit11"))->setText(QStringLiteral("0"));
    // The error is handed straight to the main window, so no run is needed. It is built from a
    // message alone and names no field that could be opened.
    Form1()->ShowRunError(furnace::RunError("Floating point division by zero"));
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QVERIFY(!windows_.Form2->isVisible() && !windows_.Form3->isVisible());
  }
};

// The .moc file is included after the class because a Q_OBJECT class declared in a .cpp file needs
// its generated code in the same translation unit.
FURNACE_UI_TEST_MAIN(MainMenuTest)
#include "main_menu_test.moc"
