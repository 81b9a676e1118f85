// The windows "Результаты" and "Сравнение расчётов" over real runs of the
// main window: opened by their menu commands, filtered by typed texts,
// sorted by a header click, copied and saved; and two runs that differ in
// one section compared, with each other and with the saved 1.txt.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

#include "engine/constants/field_text_table.h"
#include "results/report_line_fields.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/application.h"
#include "ui/results_table_model.h"
#include "ui/results_table_window.h"
#include "ui/run_comparison_window.h"
#include "ui_test_support.h"

namespace {

QAction* ViewAction(TForm1* form1, const char* name) {
  for (QAction* action : form1->ViewMenu()->actions())
    if (action->objectName() == QLatin1String(name)) return action;
  qFatal("no action %s", name);
}

template <typename T>
T* Child(QWidget* window, const char* name) {
  T* child = window->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

QStringList Column(const ResultsTableModel& model, int column) {
  QStringList cells;
  for (int r = 0; r < model.rowCount(); ++r) cells << model.CellText(r, column);
  return cells;
}

}  // namespace

class ResultsTableWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> directory_;
  QString previous_directory_;
  FurnaceWindows windows_;
  RecordingPresenter presenter_;

  TForm1* Form1() const { return windows_.Form1.get(); }
  void Compute() { QTest::mouseClick(Child<QPushButton>(Form1(), "Button3"), Qt::LeftButton); }
  // Two runs of the default texts, the second with T zad 0,35 in section 5.
  void TwoRuns() {
    Compute();
    windows_.Form2->SetSectionText(5, furnace::SectionField::SetTemperature, "0,35");
    Compute();
    QCOMPARE(Form1()->Results().rowCount(), 368);
  }
  ResultsTableWindow* OpenTable() {
    QTest::keyClick(Form1(), Qt::Key_T, Qt::ControlModifier);
    auto* window = Form1()->findChild<ResultsTableWindow*>();
    if (window == nullptr || !window->isVisible()) qFatal("Ctrl+T opened no table");
    return window;
  }
  void Type(QWidget* window, const char* field, const QString& text) {
    QLineEdit* edit = Child<QLineEdit>(window, field);
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

 private slots:
  void initTestCase() {
    static QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  }
  void init() {
    directory_ = std::make_unique<QTemporaryDir>();
    previous_directory_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(directory_->path()));
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    presenter_ = RecordingPresenter();
    Form1()->SetMessagePresenter(&presenter_);
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
  }
  void cleanup() {
    windows_ = FurnaceWindows();
    QDir::setCurrent(previous_directory_);
    directory_.reset();
  }

  void menuCommands() {
    QAction* table = ViewAction(Form1(), "ResultsTableAction");
    QCOMPARE(table->text(), QStringLiteral("Таблица &результатов"));
    QCOMPARE(table->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(ViewAction(Form1(), "CompareRunsAction")->text(), QStringLiteral("&Сравнить расчёты…"));
    // Before any run: an empty table, and nothing to compare.
    ResultsTableWindow* window = OpenTable();
    QCOMPARE(window->windowTitle(), QStringLiteral("Результаты"));
    QCOMPARE(window->Model().rowCount(), 0);
    ViewAction(Form1(), "CompareRunsAction")->trigger();
    auto* comparison = Form1()->findChild<RunComparisonWindow*>();
    QVERIFY(comparison != nullptr && comparison->isVisible());
    QVERIFY(!comparison->Result());
    QCOMPARE(comparison->Summary()->text(), QStringLiteral("Для сравнения нужны два расчёта: в списке их 0."));
  }

  void rowsOfTwoRunsFilteredAndSorted() {
    ResultsTableWindow* window = OpenTable();  // open before the runs: rows follow them
    TwoRuns();
    ResultsTableModel& model = window->Model();
    QCOMPARE(model.rowCount(), 368);
    QCOMPARE(model.RunCount(), 2);
    // Row by row the list's line, its numbers shown with the comma.
    for (int r : {0, 1, 183, 184, 367}) {
      const QString line = Form1()->Results().data(Form1()->Results().index(r), Qt::DisplayRole).toString();
      const auto fields = furnace::ParseReportLine(line.toStdString());
      QVERIFY(fields);
      QCOMPARE(model.CellText(r, 0), QString::number(r < 184 ? 1 : 2));
      QCOMPARE(model.CellText(r, 1), QString::number(fields->section));
      QVERIFY(line.endsWith(QStringLiteral(".включился=") + model.CellText(r, 4)));
      QVERIFY(line.contains(QStringLiteral("сточник=") + model.CellText(r, 3) + QStringLiteral(".вкл")));
    }
    QCOMPARE(model.CellText(0, 2), QStringLiteral("1"));
    QCOMPARE(model.CellText(1, 2), QStringLiteral("2"));

    // Section 5 of both runs, then of run 2 only, then a range of the source.
    Type(window, "SectionFilter", QStringLiteral("5"));
    QCOMPARE(model.rowCount(), 16);
    QCOMPARE(Column(model, 1), QStringList(16, QStringLiteral("5")));
    QComboBox* run = Child<QComboBox>(window, "RunFilter");
    QCOMPARE(run->count(), 3);
    run->setCurrentIndex(2);
    emit run->activated(2);
    QCOMPARE(model.rowCount(), 8);
    QCOMPARE(Column(model, 0), QStringList(8, QStringLiteral("2")));
    Type(window, "SectionFilter", QStringLiteral("1-3, 42"));
    QCOMPARE(model.rowCount(), 2 + 12 + 8 + 2);
    Type(window, "MinimumFilter", QStringLiteral("0,5"));
    for (const QString& source : Column(model, 3))
      QVERIFY(*furnace::ParseReportNumber(source.toStdString()) >= 0.5);
    Type(window, "SectionFilter", QStringLiteral("43"));
    QVERIFY(Child<QLabel>(window, "Status")->text().startsWith(QStringLiteral("Секции:")));
    QTest::mouseClick(Child<QPushButton>(window, "ClearFilter"), Qt::LeftButton);
    QCOMPARE(model.rowCount(), 368);

    // Find: the first row whose text holds "E-12", then the next one after it.
    Type(window, "FindText", QStringLiteral("e-12"));
    const QModelIndex found = window->Table()->currentIndex();
    QVERIFY(found.isValid());
    QVERIFY(model.CellText(found.row(), found.column()).contains(QStringLiteral("E-12")));
    QTest::keyClick(Child<QLineEdit>(window, "FindText"), Qt::Key_Return);
    QVERIFY(window->Table()->currentIndex().row() > found.row());

    // A click on the header of "Источник" sorts by it, a second one down.
    QTableView* table = window->Table();
    QHeaderView* header = table->horizontalHeader();
    const QPoint source_header(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                               header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, source_header);
    auto sources = [&] {
      std::vector<double> v;
      for (const QString& s : Column(model, 3)) v.push_back(*furnace::ParseReportNumber(s.toStdString()));
      return v;
    };
    std::vector<double> up = sources();
    QVERIFY(std::is_sorted(up.begin(), up.end()));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, source_header);
    std::vector<double> down = sources();
    QVERIFY(std::is_sorted(down.rbegin(), down.rend()));
    QVERIFY(down.front() > down.back());

    // The selection copied as tab-separated text; the rows saved as CSV.
    table->setCurrentIndex(model.index(0, 0));
    table->selectionModel()->select(QItemSelection(model.index(0, 0), model.index(1, 4)),
                                    QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied.count(QLatin1Char('\n')), 2);
    QCOMPARE(copied.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('\t')),
             (QStringList{model.CellText(0, 0), model.CellText(0, 1), model.CellText(0, 2),
                          model.CellText(0, 3), model.CellText(0, 4)}));
    Type(window, "SectionFilter", QStringLiteral("2"));
    QVERIFY(window->SaveCsv(QStringLiteral("t.csv")));
    QFile csv(QStringLiteral("t.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 1 + 24);
    QCOMPARE(rows[0], QStringLiteral("Расчёт;Секция;№ в секции;Источник;Включился"));
    QCOMPARE(rows[1].split(QLatin1Char(';'))[3], model.CellText(0, 3));  // still sorted down

    // Hidden, the table waits; shown again, it takes in the run made meanwhile.
    window->close();
    Compute();
    QCOMPARE(model.RunCount(), 2);
    QCOMPARE(model.rowCount(), 24);
    Form1()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1()));
    QCOMPARE(OpenTable(), window);
    QCOMPARE(model.RunCount(), 3);
    QCOMPARE(model.rowCount(), 36);  // the filter holds: section 2 of every run

    // The summary of the rows shown.
    auto* summary = Child<QTableWidget>(window, "SectionSummary");
    window->findChild<QTabWidget*>()->setCurrentWidget(summary);
    QCOMPARE(summary->rowCount(), 1);
    QCOMPARE(summary->item(0, 0)->text(), QStringLiteral("2"));
    QCOMPARE(summary->item(0, 1)->text(), QStringLiteral("36"));
    QCOMPARE(summary->item(0, 5)->text(), model.CellText(0, 3));  // the largest source
  }

  void comparisonOfOneChangedSection() {
    TwoRuns();
    ViewAction(Form1(), "CompareRunsAction")->trigger();
    auto* window = Form1()->findChild<RunComparisonWindow*>();
    QVERIFY(window != nullptr && window->Result());
    QCOMPARE(window->Result()->DifferingSections(), 1);
    QTableWidget* sections = window->Sections();
    QCOMPARE(sections->rowCount(), 42);
    QCOMPARE(sections->item(4, 1)->text(), QStringLiteral("различается"));
    QCOMPARE(sections->item(3, 1)->text(), QStringLiteral("совпадает"));
    QCOMPARE(sections->item(4, 2)->text(), QStringLiteral("8"));

    // A double click on section 5 shows its lines side by side.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect cell = sections->visualItemRect(sections->item(4, 0));
    // A double click is a click followed by the double-click event.
    QTest::mouseClick(sections->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(sections->viewport(), Qt::LeftButton, {}, cell.center());
    auto* dialog = window->findChild<SideBySideDialog*>();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    auto* lines = Child<QTableView>(dialog, "SideBySideLines");
    QCOMPARE(lines->model()->rowCount(), 8);
    const furnace::SectionComparison& s = window->Result()->sections[4];
    int marked = 0;
    for (int r = 0; r < 8; ++r) {
      QCOMPARE(lines->model()->index(r, 1).data().toString().left(9), QStringLiteral("Секция 5."));
      if (lines->model()->index(r, 1).data(Qt::BackgroundRole).isValid()) ++marked;
    }
    QCOMPARE(marked, static_cast<int>(s.differing_pairs));
    QVERIFY(marked > 0);

    // 1.txt holds both runs: its last run is the list's last run.
    QTest::mouseClick(Child<QPushButton>(Form1(), "Button4"), Qt::LeftButton);
    QVERIFY(window->CompareWithFile(QStringLiteral("1.txt")));
    QCOMPARE(window->Result()->DifferingSections(), 0);
    QVERIFY(window->Summary()->text().contains(QStringLiteral("последний из 2 расчётов")));
    // A file that is no results file says so in a box.
    QFile bad(QStringLiteral("bad.txt"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("hello\n");
    bad.close();
    QVERIFY(!window->CompareWithFile(QStringLiteral("bad.txt")));
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QVERIFY(presenter_.messages[0].text.contains(QStringLiteral("строка 1 файла — not a report line")));
  }
};

FURNACE_UI_TEST_MAIN(ResultsTableWindowTest)
#include "results_table_window_test.moc"
