// The window "Серия расчётов": reached from the menu, a study of K typed and
// started by clicks, its rows against separate runs of "считать", a value
// that ends in an error, and a variant put back into the constants windows
// and run in the main window.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "engine/constants/field_text_table.h"
#include "engine/study/study_csv.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application.h"
#include "ui/parameter_study_window.h"
#include "ui_test_support.h"

class ParameterStudyWindowTest : public QObject {
  Q_OBJECT

 private:
  FurnaceWindows windows_;
  RecordingPresenter presenter_;

  TForm1* Form1() const { return windows_.Form1.get(); }
  void Click(QWidget* parent, const char* name) {
    auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    if (button == nullptr) qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  ParameterStudyWindow* Open() {
    auto* action = Form1()->findChild<QAction*>(QStringLiteral("ParameterStudyAction"));
    if (action == nullptr) qFatal("no menu action");
    action->trigger();
    return Form1()->findChild<ParameterStudyWindow*>(QStringLiteral("ParameterStudyWindow"));
  }

 private slots:
  void init() {
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    presenter_.messages.clear();
    Form1()->SetMessagePresenter(&presenter_);
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
  }
  void cleanup() { windows_ = FurnaceWindows(); }

  void studyOfK() {
    // One run first: the study starts from the mode counter it left (5),
    // which K = 0 reads.
    Click(Form1(), "Button3");
    const int first_run = Form1()->Results().rowCount();
    ParameterStudyWindow* window = Open();
    QVERIFY(window != nullptr && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Серия расчётов"));
    QVERIFY(Form1()->ViewMenu()->actions().contains(
        Form1()->findChild<QAction*>(QStringLiteral("ParameterStudyAction"))));
    window->ValuesEdit()->selectAll();
    QTest::keyClicks(window->ValuesEdit(), QStringLiteral("4;x;0;2"));
    Click(window, "StartStudy");
    QTRY_VERIFY_WITH_TIMEOUT(!window->StudyActive() && window->Variants().size() == 4, 60000);
    QCOMPARE(window->Table()->rowCount(), 4);
    QCOMPARE(window->Table()->item(1, 1)->text(), QStringLiteral("x"));
    // K is read before any section: every section of that run is not computed.
    QCOMPARE(window->Table()->item(1, 2)->text(), QStringLiteral("—"));
    QCOMPARE(window->Table()->item(1, 3)->text(),
             QStringLiteral("секция не рассчитана: ''x'' is not a valid integer value."));

    // Each variant as "считать" would compute it next: its lines per
    // section, from the same counter.
    for (std::size_t i = 0; i < window->Variants().size(); ++i) {
      const furnace::StudyVariant& v = window->Variants()[i];
      windows_.Form3->SetGlobalText(furnace::GlobalField::ModeCount, v.value);
      const int before = Form1()->Results().rowCount();
      presenter_.messages.clear();
      // 4, x and 0 leave the counter at 5 (x stops before any mode loop, 0
      // runs none), so every run here starts from the study's counter.
      QCOMPARE(Form1()->NextRunModeIndex(), 5);
      Click(Form1(), "Button3");
      const int lines = Form1()->Results().rowCount() - before;
      QCOMPARE(static_cast<std::size_t>(lines), v.summary.lines);
      QCOMPARE(presenter_.messages.empty(), !v.summary.error.has_value());
      if (v.summary.error)
        QCOMPARE(presenter_.messages.front().text.toStdString(), v.summary.error->message + ".");
      // The first line of section 2 is the row's first source and time.
      const furnace::StudySectionSummary& s2 = v.summary.sections[1];
      for (int row = before; row < before + lines; ++row) {
        const QString line = Form1()->Results().data(Form1()->Results().index(row), Qt::DisplayRole).toString();
        if (line.startsWith(QStringLiteral("Секция 2."))) {
          QCOMPARE(line, QStringLiteral("Секция 2.источник=%1.включился=%2")
                             .arg(QString::fromStdString(s2.first_source), QString::fromStdString(s2.first_time)));
          break;
        }
      }
    }
    QVERIFY(Form1()->Results().rowCount() > first_run);

    // CSV in the batch tool's format.
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("study.csv"));
    QCOMPARE(window->SaveCsvFile(path), std::nullopt);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(rows[0], QStringLiteral("variant,section,K,status,lines,first_source,first_time,"
                                     "earliest_time,latest_time,digest,error"));
    QCOMPARE(rows.size(), 1 + 4 * 42 + 1);
  }

  // A row back into the constants windows, and run in the main window.
  void openAndRunAVariant() {
    ParameterStudyWindow* window = Open();
    window->ValuesEdit()->selectAll();
    QTest::keyClicks(window->ValuesEdit(), QStringLiteral("7,9"));
    Click(window, "StartStudy");
    QTRY_VERIFY_WITH_TIMEOUT(!window->StudyActive() && window->Variants().size() == 2, 60000);
    window->Table()->selectRow(1);
    Click(window, "OpenVariant");
    QCOMPARE(windows_.Form3->GlobalText(furnace::GlobalField::ModeCount), std::string("9"));
    windows_.Form3->SetGlobalText(furnace::GlobalField::ModeCount, "4");
    Click(window, "RunVariant");
    QCOMPARE(windows_.Form3->GlobalText(furnace::GlobalField::ModeCount), std::string("9"));
    QCOMPARE(static_cast<std::size_t>(Form1()->Results().rowCount()), window->Variants()[1].summary.lines);
    QVERIFY(presenter_.messages.empty());
  }
};

FURNACE_UI_TEST_MAIN(ParameterStudyWindowTest)
#include "parameter_study_window_test.moc"
