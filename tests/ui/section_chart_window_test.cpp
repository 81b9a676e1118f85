// The window "Температуры секции": opened from the menu and from a report
// line, what it draws for a section of the last run, and what it saves.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "chart/section_chart.h"
#include "engine/constants/field_text_table.h"
#include "engine/model/section_history_csv.h"
#include "engine/model/section_state.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/app/application.h"
#include "ui/chart/section_chart_window.h"
#include "ui_test_support.h"

namespace {

// D of the default texts of some sections.
int DefaultPointCount(int section) {
  // The expected point count comes from the default texts themselves, so checks such as the number
  // of curves follow the table. std::stoi throws when the text does not begin with a number, which
  // fails the test.
  return std::stoi(furnace::FieldTextTable().SectionText(section, furnace::SectionField::PointCount));
}

// A file that cannot be opened gives the same empty array as an empty file. The callers expect
// content, either more than 100 bytes or the old four, so both cases fail their checks.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden brings in dot-named files, and System brings in FIFOs, device nodes and dangling links,
// so a leftover of those kinds shows too. QDir sorts by name by default, so two listings of an
// unchanged folder compare equal.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// QCOMPARE takes two doubles as equal when they differ only in the last digits. Comparing the
// bytes catches one wrong bit and also tells 0.0 from -0.0.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// std::from_chars reads a decimal point whatever the locale and rounds to the nearest double, so a
// number written with enough digits comes back bit for bit. *ok is true only when the whole text
// was used: "0.5x" and an empty cell both give false.
double ParseDouble(const QString& text, bool* ok) {
  const std::string s = text.toStdString();
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  *ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
  return v;
}

}  // namespace

// Most tests take the same path: Compute() runs the model through the main window, OpenFromMenu()
// brings up the chart window, SelectSection() starts a section on another thread, and
// WaitForRecording() must return before Recording() or Chart() is read for that section.
class SectionChartWindowTest : public QObject {
  Q_OBJECT

 private:
  // Form1 is handed the address of presenter_, which as the later member is destroyed first.
  // cleanup() empties windows_ while the presenter still exists, and that order has to stay.
  FurnaceWindows windows_;
  RecordingPresenter presenter_;

  TForm1* Form1() const { return windows_.Form1.get(); }
  // For runs that must raise no message. Messages are cleared only in init(), so one message makes
  // each later Compute() of the same test fail too. A failed QVERIFY here leaves only this helper:
  // the test is marked as failed, but its next lines still run.
  void Compute() {
    QTest::mouseClick(Form1()->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QVERIFY(presenter_.messages.empty());
    // An open window computes its section again, on a thread of its own.
    if (SectionChartWindow* window = Form1()->TemperaturesWindow()) QVERIFY(window->WaitForRecording());
  }
  // QVERIFY leaves a function with a plain return, which one returning a pointer cannot use, so
  // failures here end the whole program through qFatal. The result can be null when the action
  // opened no window. Otherwise its section has finished computing, or there was nothing to
  // compute.
  SectionChartWindow* OpenFromMenu() {
    auto* action = Form1()->findChild<QAction*>(QStringLiteral("SectionChartAction"));
    if (action == nullptr) qFatal("no menu action");
    action->trigger();
    SectionChartWindow* window = Form1()->TemperaturesWindow();
    if (window != nullptr && !window->WaitForRecording()) qFatal("the section was not computed");
    return window;
  }

 private slots:
  // Runs before each test and each data row, so a text edited in one test does not reach the next.
  // The presenter is set before anything is clicked, so the messages of the first run are already
  // collected in presenter_.
  void init() {
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    presenter_.messages.clear();
    Form1()->SetMessagePresenter(&presenter_);
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
  }
  // Assigning an empty value destroys the forms at once, after a failed test as well. A
  // computation may still be running at this point, as closingStopsTheComputation() leaves one on
  // purpose.
  void cleanup() { windows_ = FurnaceWindows(); }

  void menuBeforeAnyRun() {
    auto* action = Form1()->findChild<QAction*>(QStringLiteral("SectionChartAction"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), QStringLiteral("&Температуры секции…"));
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    QVERIFY(Form1()->ViewMenu()->actions().contains(action));
    // No Compute() came before, so WaitForRecording() inside the helper has to succeed with
    // nothing to wait for, and the window has to explain in its label why it is empty.
    SectionChartWindow* window = OpenFromMenu();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Температуры секции"));
    QVERIFY(window->Recording() == nullptr);
    QVERIFY(window->OutcomeLabel()->text().contains(QStringLiteral("Расчёта ещё не было")));
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("SaveData"))->isEnabled());
  }

  // Each row runs defaultRunSection() once, with init() and cleanup() around it. The rows differ
  // in section number and take D from the default texts, while L, T zad, S, K and A are expected
  // to be the same in all three.
  void defaultRunSection_data() {
    QTest::addColumn<int>("section");
    QTest::newRow("section 1") << 1;
    QTest::newRow("section 2") << 2;
    QTest::newRow("section 27") << 27;
  }
  void defaultRunSection() {
    QFETCH(int, section);
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(section);
    QVERIFY(window->WaitForRecording());
    const furnace::SectionRecording* recording = window->Recording();
    QVERIFY(recording != nullptr);
    QVERIFY(recording->reached && !recording->error);
    const furnace::SectionHistory& history = recording->history;
    const int D = DefaultPointCount(section);

    const furnace::SectionChart* chart = window->Chart();
    QCOMPARE(chart->PointCurves().size(), D);
    for (int j = 1; j <= D; ++j) {
      // Points are numbered from 1 and the list of curves from 0, hence j - 1. Steps follow the
      // same rule: the entry at index t - 1 has x = t, so step 500 is points[499].
      const QList<QPointF> points = chart->PointCurves()[j - 1]->points();
      QCOMPARE(points.size(), furnace::kStepCount);
      for (int t : {1, 2, 500, furnace::kStepCount}) {
        QCOMPARE(points[t - 1].x(), double(t));
        QCOMPARE(points[t - 1].y(), history.Value(j, t));
      }
    }
    // T zad (0,3 in every section) across all the steps.
    const QList<QPointF> line = chart->SetTemperatureLine()->points();
    // The set temperature is constant, so two end points are enough for the line. It starts at
    // step 1, the first step that has a value, and not at 0, where the step axis begins.
    QCOMPARE(line.size(), 2);
    QCOMPARE(line.first(), QPointF(1, 0.3));
    QCOMPARE(line.last(), QPointF(furnace::kStepCount, 0.3));
    // One marker per recorded event, on its point's curve.
    QVERIFY(!history.Events().empty());
    QCOMPARE(chart->EventMarkers()->count(), static_cast<int>(history.Events().size()));
    const furnace::SwitchEvent& last = history.Events().back();
    // A marker stands one step before the step on which its event was recorded. An event recorded
    // on step 2 is drawn at x = 1 with the value its point had at step 1. This needs event steps
    // of at least 2, since values start at step 1.
    QCOMPARE(chart->EventMarkers()->points().last(),
             QPointF(last.step - 1, history.Value(last.point, last.step - 1)));
    // One legend: the list beside the chart, none inside it.
    QVERIFY(!window->ChartView()->chart()->legend()->isVisible());
    QCOMPARE(window->PointList()->count(), D);
    QCOMPARE(window->ConstantsLabel()->text(),
             QStringLiteral("Секция %1: D = %2, L = 10, T zad = 0,3; S = 100, K = 4, A = 0,2")
                 .arg(section)
                 .arg(D));
    // An empty outcome text stands for a section computed to its end. Interrupted, stopped and
    // unreached sections each put a sentence here.
    QVERIFY(window->OutcomeLabel()->text().isEmpty());
  }

  // The rows cover both spellings of a report line: "1. Источник" with a space and a capital, and
  // "27.источник" without. The dot after the number matters, because "Секция 1" alone would also
  // match sections 10 to 19.
  void doubleClickOpensItsSection_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("section");
    QTest::newRow("section 1") << "Секция 1. Источник=" << 1;
    QTest::newRow("section 27") << "Секция 27.источник=" << 27;
  }
  void doubleClickOpensItsSection() {
    QFETCH(QString, prefix);
    QFETCH(int, section);
    Compute();
    QListView* list = Form1()->ResultsView();
    const QStringList lines = ModelLines(Form1()->Results());
    int row = 0;
    while (row < lines.size() && !lines[row].startsWith(prefix)) ++row;
    // When no line has the prefix, the search ends with row equal to the number of lines. The
    // check stops the test before an index is made from that row.
    QVERIFY(row < lines.size());
    const QModelIndex index = list->model()->index(row, 0);
    // The lines of section 27 lie far down the list. Without scrolling, the rectangle of the row
    // would be outside the viewport and the clicks would miss it.
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    SectionChartWindow* window = Form1()->TemperaturesWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    // The section number is checked before the wait, because the window takes it over at once
    // while the recording arrives later from the other thread.
    QCOMPARE(window->Section(), section);
    QVERIFY(window->WaitForRecording());
    QCOMPARE(window->Recording()->section, section);
  }

  // The window shows the run as it was: texts edited afterwards do not count
  // until the next run, which the open window then shows.
  void showsTheLastRun() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    QLineEdit* t1 = windows_.Form2->SectionEdit(1, furnace::SectionField::SetTemperature);
    t1->setText(QStringLiteral("0,2"));
    // Going to section 2 and back makes the window take up section 1 again after the edit. Without
    // this detour, the 0.3 below could simply be the curve drawn before the text was changed.
    window->SelectSection(2);
    QVERIFY(window->WaitForRecording());
    window->SelectSection(1);
    QVERIFY(window->WaitForRecording());
    QCOMPARE(window->Chart()->SetTemperatureLine()->points().first().y(), 0.3);
    Compute();
    QVERIFY(window->WaitForRecording());
    QCOMPARE(window->Chart()->SetTemperatureLine()->points().first().y(), 0.2);
    QVERIFY(window->ConstantsLabel()->text().contains(QStringLiteral("T zad = 0,2")));
  }

  // A heavy section is computed off the user-interface thread: the window
  // shows how far it has come, the event loop goes on, and "Прервать" ends
  // the computation with nothing shown of the section.
  void heavySectionComputesAsideAndStops() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    // Seconds of work in section 3 (which then records too many events).
    windows_.Form2->SectionEdit(3, furnace::SectionField::PointCount)->setText(QStringLiteral("1000"));
    QTest::mouseClick(Form1()->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QVERIFY(window->WaitForRecording());
    window->SelectSection(3);
    // Nothing has run the event loop since SelectSection(), so this holds only if that call starts
    // the computation and returns without waiting for it.
    QVERIFY(window->Computing());
    QVERIFY(window->ProgressLabel()->isVisible());
    QVERIFY(window->ProgressLabel()->text().startsWith(QStringLiteral("Расчёт секции 3: ")));
    bool ticked = false;
    // The timer can fire only when the event loop runs, and QTRY_VERIFY keeps running it until
    // then. Computing() is asked again afterwards, because a tick that came after the section was
    // finished would prove nothing.
    QTimer::singleShot(50, window, [&] { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(window->Computing());
    QPushButton* stop = window->findChild<QPushButton*>(QStringLiteral("StopRecording"));
    QTest::mouseClick(stop, Qt::LeftButton);
    // The wait has a limit of ten seconds, so a stop button without effect shows up as a failed
    // check and not as a long wait. Recording() must then be null: steps already made are not
    // shown as a result.
    QVERIFY(window->WaitForRecording(10000));
    QVERIFY(window->Recording() == nullptr);
    QVERIFY(!window->ProgressLabel()->isVisible());
    QCOMPARE(window->OutcomeLabel()->text(), QStringLiteral("Расчёт секции 3 прерван."));
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("SaveImage"))->isEnabled());
    // Another section is computed again as usual.
    window->SelectSection(1);
    QVERIFY(window->WaitForRecording());
    QVERIFY(window->Recording() != nullptr && window->Recording()->section == 1);
  }

  // Closing the window ends its computation at the next step, as "Прервать"
  // does; shown again it computes anew, and the program may end meanwhile.
  void closingStopsTheComputation() {
    // Half a minute of work or more in section 1 (steps of some 40 ms, on
    // every core), without switch-on events.
    furnace::FieldTextTable texts;
    texts.SetSectionText(1, furnace::SectionField::PointCount, "6000");
    texts.SetSectionText(1, furnace::SectionField::SetTemperature, "0");
    // The window is opened without a run of the main window and then handed its texts directly by
    // ShowRun(). That way only section 1 of the heavy texts is computed, and only on the window's
    // own thread.
    Form1()->ShowSectionChart(1);
    SectionChartWindow* window = Form1()->TemperaturesWindow();
    window->ShowRun(texts, 0, ',', 1);
    // With steps of some 40 ms, 300 ms is enough for about seven of them, so the window is closed
    // in the middle of the work and not before it has begun.
    QTest::qWait(300);
    QVERIFY(window->Computing());
    window->close();
    // Five seconds is far less than the half minute the whole section needs, so a wait that ends
    // in time shows that closing cut the computation short.
    QVERIFY(window->WaitForRecording(5000));
    QCOMPARE(window->OutcomeLabel()->text(), QStringLiteral("Расчёт секции 1 прерван."));
    window->show();
    window->ShowRun(texts, 0, ',', 1);
    QTest::qWait(300);
    QVERIFY(window->Computing());
    // cleanup() ends the program with the computation under way.
  }

  // A run that stops in section 5: sections after it were not reached, and
  // section 5 itself shows its completed steps and the message.
  void sectionsOfARunThatStopped() {
    windows_.Form2->SectionEdit(5, furnace::SectionField::SegmentLength)->setText(QStringLiteral("0"));
    // The button is clicked directly because this run has to raise one message, and Compute()
    // accepts none.
    QTest::mouseClick(Form1()->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QCOMPARE(presenter_.messages.size(), std::size_t(1));
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(7);
    QVERIFY(window->WaitForRecording());
    // A section the run never came to still has a recording, with reached false and no curves.
    // That differs from an interrupted computation, after which Recording() is null.
    QVERIFY(!window->Recording()->reached);
    QVERIFY(window->Chart()->PointCurves().isEmpty());
    QCOMPARE(window->OutcomeLabel()->text(),
             QStringLiteral("Расчёт не дошёл до секции 7: он остановлен в секции 5: "
                            "Floating point division by zero."));
    window->SelectSection(5);
    QVERIFY(window->WaitForRecording());
    QVERIFY(window->Recording()->reached);
    // A segment length of 0 already fails within the first step, so section 5 counts as reached
    // but has no completed step, and its message says so.
    QCOMPARE(window->Recording()->history.StepsCompleted(), 0);
    QCOMPARE(window->OutcomeLabel()->text(),
             QStringLiteral("Расчёт секции 5 остановлен до конца первого шага: "
                            "Floating point division by zero."));
  }

  void hidingAPoint() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(1);
    QVERIFY(window->WaitForRecording());
    const auto& events = window->Recording()->history.Events();
    // Counts the events of point 5, each comparison adding 0 or 1. The count must be above zero,
    // or hiding the point would leave the number of markers unchanged and the check below would
    // pass without showing anything.
    int at_point_5 = 0;
    for (const furnace::SwitchEvent& e : events) at_point_5 += e.point == 5;
    QVERIFY(at_point_5 > 0);
    // Item 4 of the list and curve 4 both belong to point 5, as list and curves count from 0.
    // Unticking the item has to hide the curve and take exactly that point's markers away.
    window->PointList()->item(4)->setCheckState(Qt::Unchecked);
    QVERIFY(!window->Chart()->PointCurves()[4]->isVisible());
    QCOMPARE(window->Chart()->EventMarkers()->count(), static_cast<int>(events.size()) - at_point_5);
    window->PointList()->item(4)->setCheckState(Qt::Checked);
    QVERIFY(window->Chart()->PointCurves()[4]->isVisible());
    QCOMPARE(window->PointList()->item(4)->checkState(), Qt::Checked);
    QCOMPARE(window->Chart()->EventMarkers()->count(), static_cast<int>(events.size()));
  }

  // Hovering a curve or a marker tells the exact stored value, or the event.
  void tooltips() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(1);
    QVERIFY(window->WaitForRecording());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const furnace::SectionChart* chart = window->Chart();
    // The signal is emitted directly, so no mouse position has to be hit. The place 2.3 goes to
    // the nearest step, 2, whose time is (2 - 1) * 100 = 100. The text gives the stored value and
    // not the 0.25 passed in.
    emit chart->PointCurves()[0]->hovered(QPointF(2.3, 0.25), true);
    QCOMPARE(QToolTip::text(),
             QStringLiteral("точка 1 (x = 2)\nшаг 2, время 100\n0,24774986707718144"));
    const furnace::SwitchEvent& first = window->Recording()->history.Events().front();
    QCOMPARE(first.point, 5);
    // The marker of this event stands at step 1 because the event was recorded on step 2. The
    // tooltip names the step of the record but the time of the marker, (1 - 1) * 100 = 0.
    emit chart->EventMarkers()->hovered(chart->EventMarkers()->points().front(), true);
    QCOMPARE(QToolTip::text(), QStringLiteral("включение: точка 5, записано на шаге 2, время 0"));
  }

  // A rectangle dragged over the chart zooms in, the time axis following the
  // steps; the right button goes back, "Исходный масштаб" all the way.
  void zoom() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(1);
    QVERIFY(window->WaitForRecording());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QChart* chart = window->ChartView()->chart();
    const furnace::SectionChart* section = window->Chart();
    const QRectF area = chart->plotArea();
    QWidget* viewport = window->ChartView()->viewport();
    // The press lies 10 pixels inside the corner of the plot area and the release at its centre,
    // so the rectangle covers roughly the first half of the steps: the lower bound ends just above
    // 0 and the upper one near the middle.
    const QPoint from = window->ChartView()->mapFromScene(area.topLeft() + QPointF(10, 10));
    const QPoint to = window->ChartView()->mapFromScene(area.center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    const double min = section->StepAxis()->min(), max = section->StepAxis()->max();
    QVERIFY2(min > 0 && max < 600, qPrintable(QStringLiteral("%1..%2").arg(min).arg(max)));
    // Step t has the time (t - 1) * 100, and the second axis must keep to that for fractional
    // bounds too: a lower bound of 2.5 steps belongs to time 150.
    QCOMPARE(section->TimeAxis()->min(), (min - 1) * 100);
    QCOMPARE(section->TimeAxis()->max(), (max - 1) * 100);
    QTest::mouseClick(viewport, Qt::RightButton, {}, to);
    // One step back only has to widen the range, so the exact bounds are left open here. The reset
    // button below has to restore them exactly.
    QVERIFY(section->StepAxis()->max() - section->StepAxis()->min() > max - min);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ZoomReset")), Qt::LeftButton);
    QCOMPARE(section->StepAxis()->min(), 0.0);
    QCOMPARE(section->StepAxis()->max(), double(furnace::kStepCount));
  }

  // Every value of the CSV reads back as the very double the model stored.
  void dataReadBack() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(2);
    QVERIFY(window->WaitForRecording());
    const furnace::SectionHistory& history = window->Recording()->history;
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("section-2.csv"));
    // The save functions return the reason of a failure, so an empty optional means success.
    QCOMPARE(window->SaveDataFile(path), std::nullopt);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const int D = history.PointCount();
    // The heading is written out in full, which also fixes D = 8 for section 2 in the default
    // texts.
    QCOMPARE(lines[0], QStringLiteral("step,StepTime,point 1,point 2,point 3,point 4,point 5,"
                                      "point 6,point 7,point 8"));
    for (int t = 1; t <= furnace::kStepCount; ++t) {
      const QStringList cells = lines[t].split(QLatin1Char(','));
      QCOMPARE(cells.size(), D + 2);
      QCOMPARE(cells[0], QString::number(t));
      bool ok = false;
      // The parse comes before "&& ok" on purpose: && evaluates its left side first, so ok already
      // belongs to this cell. The other way round it would still hold the result of the previous
      // one.
      QVERIFY(SameBits(ParseDouble(cells[1], &ok), history.StepTime(t)) && ok);
      for (int j = 1; j <= D; ++j) {
        const double v = ParseDouble(cells[j + 1], &ok);
        QVERIFY2(ok && SameBits(v, history.Value(j, t)),
                 qPrintable(QStringLiteral("step %1 point %2: %3").arg(t).arg(j).arg(cells[j + 1])));
      }
    }
    // An empty line separates the table of steps from the table of events, which has its own
    // heading.
    QCOMPARE(lines[furnace::kStepCount + 1], QString());
    QCOMPARE(lines[furnace::kStepCount + 2], QStringLiteral("event,step,point,SwitchTime"));
    const auto& events = history.Events();
    for (std::size_t e = 0; e < events.size(); ++e) {
      const QStringList cells = lines[furnace::kStepCount + 3 + static_cast<int>(e)].split(',');
      QCOMPARE(cells.size(), 4);
      QCOMPARE(cells[0].toInt(), static_cast<int>(e) + 1);
      QCOMPARE(cells[1].toInt(), events[e].step);
      QCOMPARE(cells[2].toInt(), events[e].point);
      bool ok = false;
      QVERIFY(SameBits(ParseDouble(cells[3], &ok), events[e].switch_time) && ok);
    }
    QCOMPARE(lines.size(), furnace::kStepCount + 3 + static_cast<int>(events.size()) + 1);
    // A file that cannot be made says why, and nothing is left behind.
    QVERIFY(window->SaveDataFile(directory.filePath(QStringLiteral("no/such.csv"))).has_value());
  }

  void pictures() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(3);
    QVERIFY(window->WaitForRecording());
    QTemporaryDir directory;
    const QString png = directory.filePath(QStringLiteral("s.png"));
    QCOMPARE(window->SavePictureFile(png), std::nullopt);
    const QImage image(png);
    // The size box is left as it was, so the picture has the size of the view, one image pixel for
    // each widget pixel.
    QCOMPARE(image.size(), window->ChartView()->size());
    const QString svg = directory.filePath(QStringLiteral("s.svg"));
    QCOMPARE(window->SavePictureFile(svg), std::nullopt);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    QVERIFY(content.contains(QStringLiteral("<svg")));
    QVERIFY(content.contains(QStringLiteral("Секция 3: D = 7")));
    // The chart on screen keeps no title of the picture's.
    QVERIFY(window->ChartView()->chart()->title().isEmpty());
    QVERIFY(window->SavePictureFile(directory.filePath(QStringLiteral("no/s.png"))).has_value());
  }

  // The saved pictures carry the section and its constants as a drawn title
  // (not only as the SVG's metadata), at the chosen size.
  void pictureTitle_data() {
    // The number is an index in the size box. pictureTitle() checks that index 0 gives the size of
    // the view and index 2 gives 1200 x 720, so reordering the entries of the box shows up there.
    QTest::addColumn<int>("choice");  // of the picture size box
    QTest::newRow("as on screen") << 0;
    QTest::newRow("1200 x 720") << 2;
  }
  void pictureTitle() {
    QFETCH(int, choice);
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(2);
    QVERIFY(window->WaitForRecording());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->PictureSizeBox()->setCurrentIndex(choice);
    const QSize size = window->PictureSize();
    QCOMPARE(size, choice == 0 ? window->ChartView()->size() : QSize(1200, 720));
    const int W = size.width(), H = size.height();
    QTemporaryDir directory;
    const QString svg = directory.filePath(QStringLiteral("s.svg"));
    QCOMPARE(window->SavePictureFile(svg), std::nullopt);
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    QVERIFY(content.contains(QStringLiteral("width=\"%1\"").arg(W)));
    // Drawn text, split by the rich-text layout: "Секция 2: " comes first.
    QVERIFY2(content.contains(QStringLiteral(">Секция 2: ")), "no drawn title in the SVG");

    const QString png = directory.filePath(QStringLiteral("s.png"));
    QCOMPARE(window->SavePictureFile(png), std::nullopt);
    // Both pictures are brought to the same pixel format, so that a difference in alpha or storage
    // does not count as a difference in drawing.
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), size);
    // The same view drawn at that size without a title: the two differ, and
    // first in the band at the top where the title stands.
    QChartView* view = window->ChartView();
    const QSize shown = view->size();
    // The chart is laid out anew for the picture's size, and processEvents() lets that happen
    // before the view is drawn. The old size is put back afterwards, because with choice 0 the
    // clipboard picture further down takes its size from the view.
    view->resize(size);
    QCoreApplication::processEvents();
    QImage untitled(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. Without the fill, any part the view does not paint
    // would differ from the saved picture by chance.
    untitled.fill(Qt::white);
    {
      QPainter painter(&untitled);
      painter.setRenderHint(QPainter::Antialiasing);
      // QGraphicsView has a render() of its own that draws the scene and hides the one of QWidget.
      // The cast picks the widget's version, which draws the view as it appears. The painter's
      // block ends before the pixels are read.
      static_cast<QWidget*>(view)->render(&painter, QPoint(), QRegion(0, 0, W, H));
    }
    view->resize(shown);
    int first_difference = -1;
    for (int y = 0; y < H && first_difference < 0; ++y)
      for (int x = 0; x < W; ++x)
        if (saved.pixel(x, y) != untitled.pixel(x, y)) {
          first_difference = y;
          break;
        }
    // A value of -1 means the pictures are equal, so no title was drawn. A first difference at row
    // 60 or below means that whatever differs is not in the title's band at the top.
    QVERIFY2(first_difference >= 0 && first_difference < 60,
             qPrintable(QStringLiteral("first difference in row %1").arg(first_difference)));
    // The clipboard gets the same picture.
    QCOMPARE(window->PictureImage().convertToFormat(QImage::Format_RGB32), saved);
    QVERIFY(window->ChartView()->chart()->title().isEmpty());
  }

  // The step cursor, moved by the mouse over the chart and by the arrow keys,
  // lists every point's value at its step and the events drawn there.
  void stepCursor() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(2);
    QVERIFY(window->WaitForRecording());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const furnace::SectionHistory& history = window->Recording()->history;
    QChart* chart = window->ChartView()->chart();
    // The chart places step 500 by the axes of the cursor line, and the result then goes from
    // chart to scene to viewport coordinates, which is what the mouse event needs.
    const QPointF at = chart->mapToPosition(QPointF(500, 0), window->Chart()->CursorLine());
    QTest::mouseMove(window->ChartView()->viewport(), window->ChartView()->mapFromScene(chart->mapToScene(at)));
    const int t = window->CursorStep();
    // One pixel can cover more than one step, and the position is rounded to whole pixels, so the
    // cursor may land up to two steps away. The checks below use the step it really took.
    QVERIFY2(std::abs(t - 500) <= 2, qPrintable(QString::number(t)));
    QStringList lines = window->Readout()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines[0], QStringLiteral("шаг %1, время %2").arg(t).arg((t - 1) * 100));
    for (int j = 1; j <= history.PointCount(); ++j) {
      QString value = QString::fromStdString(furnace::CsvNumber(history.Value(j, t)));
      value.replace(QLatin1Char('.'), QLatin1Char(','));
      QCOMPARE(lines[j], QStringLiteral("%1 (x = %2): ").arg(j).arg((j * 10.0 / 8)).replace('.', ',') + value);
    }
    const QList<QPointF> cursor = window->Chart()->CursorLine()->points();
    QCOMPARE(cursor.size(), 2);
    QCOMPARE(cursor[0].x(), double(t));
    // The step of the first event's marker lists that event.
    const furnace::SwitchEvent& first = history.Events().front();
    // The cursor goes to the step of the record and the Left key then takes it one step back,
    // where the marker is drawn. For an event recorded on step 2 the readout has to list it at
    // step 1.
    window->SetCursorStep(first.step);
    window->ChartView()->setFocus();
    QTest::keyClick(window->ChartView(), Qt::Key_Left);
    QCOMPARE(window->CursorStep(), first.step - 1);
    QVERIFY2(window->Readout()->toPlainText().contains(
                 QStringLiteral("  точка %1 (шаг записи %2, время ").arg(first.point).arg(first.step)),
             qPrintable(window->Readout()->toPlainText()));
  }

  // Full scale stays readable: on a narrow chart each curve goes through
  // every pixel's smallest and largest value; events are a layer that hides;
  // all points hide and show at once; many points keep distinct colours.
  void fullScale() {
    windows_.Form2->SectionEdit(2, furnace::SectionField::PointCount)->setText(QStringLiteral("100"));
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(2);
    QVERIFY(window->WaitForRecording());
    // The window is made narrow so that the curves have to be thinned. The check on the plot width
    // makes sure of this: two values per pixel must come to fewer than the number of steps, or the
    // limit on the points would say nothing.
    window->resize(520, 500);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    const furnace::SectionHistory& history = window->Recording()->history;
    const furnace::SectionChart* chart = window->Chart();
    const int pixels = static_cast<int>(window->ChartView()->chart()->plotArea().width());
    QVERIFY2(pixels > 0 && 2 * pixels < furnace::kStepCount, qPrintable(QString::number(pixels)));
    QSet<QRgb> colours;
    for (int j = 1; j <= history.PointCount(); ++j) {
      const QList<QPointF> points = chart->PointCurves()[j - 1]->points();
      QVERIFY(points.size() <= 2 * pixels);
      double low = INFINITY, high = -INFINITY, shown_low = INFINITY, shown_high = -INFINITY;
      for (int t = 1; t <= furnace::kStepCount; ++t) {
        low = std::min(low, history.Value(j, t));
        high = std::max(high, history.Value(j, t));
      }
      for (const QPointF& p : points) {
        // Each drawn point must be a stored value at a whole step, not an average over a pixel.
        // Together with the equal extremes below, this shows that thinning loses no peak.
        QCOMPARE(p.y(), history.Value(j, static_cast<int>(p.x())));
        shown_low = std::min(shown_low, p.y());
        shown_high = std::max(shown_high, p.y());
      }
      QCOMPARE(shown_low, low);
      QCOMPARE(shown_high, high);
      colours.insert(chart->PointColor(j).rgb());
    }
    // The set drops repeated colours, so 100 entries for 100 points mean that no two points share
    // one.
    QCOMPARE(colours.size(), 100);
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("ColourNote"))->text().contains(QStringLiteral("фиолетового")));

    // Events can vanish in two ways: the box hides the marker series and leaves its points in
    // place, while hiding curves removes their markers from the series. The box stays off from
    // here on, and the count still falls to 0 and comes back in full.
    QTest::mouseClick(window->EventsBox(), Qt::LeftButton);
    QVERIFY(!chart->EventMarkers()->isVisible());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("HideAllPoints")), Qt::LeftButton);
    for (QLineSeries* curve : chart->PointCurves()) QVERIFY(!curve->isVisible());
    QCOMPARE(window->PointList()->item(99)->checkState(), Qt::Unchecked);
    QCOMPARE(chart->EventMarkers()->count(), 0);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ShowAllPoints")), Qt::LeftButton);
    for (QLineSeries* curve : chart->PointCurves()) QVERIFY(curve->isVisible());
    QCOMPARE(chart->EventMarkers()->count(), static_cast<int>(history.Events().size()));
  }

  // After a second run the first run's curves of the section come dashed, on
  // request, with that run's values.
  void previousRunDashed() {
    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(1);
    QVERIFY(window->WaitForRecording());
    // After a single run there is nothing earlier to compare with, so the box cannot be ticked
    // yet.
    QVERIFY(!window->PreviousRunBox()->isEnabled());
    // A copy and not a reference: the second run replaces the window's recording, and the first
    // run's values are still needed for the comparison.
    const furnace::SectionHistory first = window->Recording()->history;
    windows_.Form2->SectionEdit(1, furnace::SectionField::SetTemperature)->setText(QStringLiteral("0,2"));
    Compute();
    QVERIFY(window->PreviousRunBox()->isEnabled());
    QTest::mouseClick(window->PreviousRunBox(), Qt::LeftButton);
    QVERIFY(window->WaitForRecording());
    const QList<QLineSeries*>& dashed = window->Chart()->PreviousCurves();
    QCOMPARE(dashed.size(), first.PointCount());
    for (int j = 1; j <= first.PointCount(); ++j) {
      QCOMPARE(dashed[j - 1]->pen().style(), Qt::DashLine);
      // A dashed curve has the colour of the same point's current curve, so only the line style
      // tells the two runs apart.
      QCOMPARE(dashed[j - 1]->pen().color(), window->Chart()->PointColor(j));
      const QList<QPointF> points = dashed[j - 1]->points();
      QCOMPARE(points.size(), furnace::kStepCount);
      QCOMPARE(points[499].y(), first.Value(j, 500));
    }
    QTest::mouseClick(window->PreviousRunBox(), Qt::LeftButton);
    QVERIFY(window->Chart()->PreviousCurves().isEmpty());
  }

  // "Сохранить данные…" and "Сохранить изображение…" write through the
  // programs' one writer: a FIFO, a link to a device node (made here, like
  // /dev/null and /dev/full) or a directory is refused at once with the
  // reason and left as it was; a full file system keeps the old file; a link
  // to a regular file is followed and the file's permissions are kept.
  // Nothing else is ever left in the folder.
  void savesOnlyRegularFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Three file types times six kinds of target give 18 rows. An empty reason marks the one kind
    // where saving has to succeed.
    for (const char* name : {"t.csv", "t.png", "t.svg"}) {
      const QString file = QString::fromLatin1(name);
      QTest::newRow(qPrintable(file + " FIFO")) << file << "fifo" << "not a regular file";
      QTest::newRow(qPrintable(file + " link to a null device")) << file << "null" << "not a regular file";
      QTest::newRow(qPrintable(file + " link to a full device")) << file << "full" << "not a regular file";
      QTest::newRow(qPrintable(file + " directory")) << file << "directory" << "Is a directory";
      QTest::newRow(qPrintable(file + " full file system")) << file << "disk" << "No space left on device";
      QTest::newRow(qPrintable(file + " link to a file")) << file << "link" << "";
    }
  }
  void savesOnlyRegularFiles() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    const QString folder = directory.filePath(QStringLiteral("f"));
    QVERIFY(QDir().mkdir(folder));
    const QByteArray folder_name = QFile::encodeName(folder);
    const QString target = folder + QLatin1Char('/') + name;
    const QByteArray target_name = QFile::encodeName(target);
    const QByteArray node = folder_name + "/node";
    const QByteArray old("old\n");
    bool mounted = false;
    // Declared after the temporary directory, the guard runs before it is removed, also when a
    // check or a skip leaves the test early. It sees mounted by reference, so it acts only once
    // the mount has succeeded. MNT_DETACH takes the mount away even if something in it is still
    // open.
    auto unmount = qScopeGuard([&] {
      if (mounted) ::umount2(folder_name.constData(), MNT_DETACH);
    });
    const auto write_file = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (kind == "fifo") {
      QCOMPARE(::mkfifo(target_name.constData(), 0644), 0);
    } else if (kind == "null" || kind == "full") {
      // Making a device node needs rights that an ordinary user lacks, so the row is skipped there
      // and not failed. The link made next is relative and is resolved from its own folder.
      if (::mknod(node.constData(), S_IFCHR | 0644, makedev(1, kind == "null" ? 3 : 7)) != 0)
        QSKIP("cannot make a device node here");
      QCOMPARE(::symlink("node", target_name.constData()), 0);
    } else if (kind == "directory") {
      QVERIFY(QDir().mkdir(target));
    } else if (kind == "disk") {
      // The mount comes before any file is written, since it would cover what the folder already
      // held. It needs special rights too, hence the skip.
      if (::mount("tmpfs", folder_name.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a small tmpfs here");
      mounted = true;
      QVERIFY(write_file(target, old));
      // Every block of the file system taken.
      QFile filler(folder + QStringLiteral("/filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly));
      // QFile buffers what it is given, so write() may report 4096 bytes that do not fit. flush()
      // brings the error out and ends the loop, after at most some 16 blocks on a 64k file system.
      // The filler stays, so the disk is still full during the save.
      while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
      }
    } else {
      QVERIFY(write_file(folder + QStringLiteral("/real"), old));
      // Files are seldom created with 0640 by default, so a writer that made a new file without
      // taking over the permissions would be noticed.
      QCOMPARE(::chmod((folder_name + "/real").constData(), 0640), 0);
      QCOMPARE(::symlink("real", target_name.constData()), 0);
    }
    // Taken after the target is set up and before the save, so the listing holds the link, node or
    // filler. The same list at the end shows that no temporary file was left.
    const QStringList before = Entries(folder);

    Compute();
    SectionChartWindow* window = OpenFromMenu();
    window->SelectSection(2);
    QVERIFY(window->WaitForRecording());
    const std::optional<QString> failure =
        name.endsWith(QStringLiteral(".csv")) ? window->SaveDataFile(target) : window->SavePictureFile(target);

    struct stat info {};
    if (reason.isEmpty()) {
      QCOMPARE(failure, std::nullopt);
      // lstat() looks at the link itself and would show that it had been replaced by a plain file.
      // stat() follows it to the real file, whose permissions are compared without the bits for
      // the file type.
      QCOMPARE(::lstat(target_name.constData(), &info), 0);
      QVERIFY(S_ISLNK(info.st_mode));
      QCOMPARE(::stat(target_name.constData(), &info), 0);
      QCOMPARE(info.st_mode & 07777, 0640u);
      // The old content was four bytes long, so more than 100 bytes read through the link mean
      // that the new data arrived in the file behind it.
      QVERIFY(Bytes(target).size() > 100);
    } else {
      QCOMPARE(failure, std::optional<QString>(reason));
      // The target must still be what it was before the refused save. For the device rows the node
      // is examined and not the target, which is only a link to it.
      if (kind == "fifo") QVERIFY(::lstat(target_name.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
      if (kind == "null" || kind == "full")
        QVERIFY(::lstat(node.constData(), &info) == 0 && S_ISCHR(info.st_mode));
      if (kind == "directory") QVERIFY(Entries(target).isEmpty());
      if (kind == "disk") QCOMPARE(Bytes(target), old);
    }
    QCOMPARE(Entries(folder), before);
  }
};

FURNACE_UI_TEST_MAIN(SectionChartWindowTest)
#include "section_chart_window_test.moc"
