// The main window: start-up, its controls, and the compute command over the
// texts of the two constants windows.

#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenuBar>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QProgressDialog>
#include <QStatusBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QWindow>

#include <variant>

#include "engine/constants/constants_file.h"
#include "engine/constants/default_field_texts.h"
#include "engine/constants/field_text_table.h"
#include "ui/Unit1.h"
#include "ui/confirmation.h"
#include "ui/main_menu.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application.h"
#include "ui/application_title.h"
#include "ui/startup_texts.h"
#include "ui_test_support.h"

namespace {

// The caption of every box: this test program's file name.
const QString kTitle = QStringLiteral("ui_form1_test");

// Takes the first line of a message file, the text a box must show. value(0) gives an empty string
// for an empty list, so the comparison fails instead of an index going out of range.
QString FullStopped(const QStringList& message_file) { return message_file.value(0); }

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  // The counter has no parent and may live on the stack: Qt drops a destroyed object from the
  // filters of the widget it watched.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false passes the event on, so the watched widget still paints as usual.
    return false;
  }
};

// A paint device that keeps the texts drawn on it and nothing else.
class TextRecorder : public QPaintDevice {
  // Claiming AllFeatures keeps QPainter from emulating what an engine lacks, so text reaches
  // drawTextItem as text. The other drawing calls are swallowed.
  class Engine : public QPaintEngine {
   public:
    explicit Engine(QStringList& texts) : QPaintEngine(AllFeatures), texts_(texts) {}
    // QPainter refuses to draw on a device whose engine returns false here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    // One drawn line may arrive in several items, for instance where the script or font changes,
    // so a reader must join the texts before looking for a whole line.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts_ << item.text(); }
    Type type() const override { return User; }

   private:
    QStringList& texts_;
  };

 public:
  // The engine keeps a reference to texts, which is declared before engine_ and is therefore built
  // before it and destroyed after it.
  explicit TextRecorder(QSize size) : size_(size), engine_(texts) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  QStringList texts;

 protected:
  // With 96 dots per inch and a pixel ratio of 1, one unit on the recorder is one logical pixel,
  // so a recorder made with a viewport's size covers just that viewport.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      // Qt reads this metric as a fixed-point number: the ratio times devicePixelRatioFScale(),
      // here 1 times that scale.
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize size_;
  // paintEngine() is const in QPaintDevice yet hands out a non-const pointer, hence mutable.
  mutable Engine engine_;
};

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each one and around each data row. A test thus starts with new windows and a new computation,
// while presenter_ and the process environment carry over.
class Form1Test : public QObject {
  Q_OBJECT

 private:
  // Form1 is held by a smart pointer; Form2 and Form3 are plain pointers to windows whose parent
  // is Form1, so they must not be used once windows_ has been replaced.
  FurnaceWindows windows_;
  RecordingPresenter presenter_;

  TForm1* Form1() const { return windows_.Form1.get(); }
  template <typename T>
  T* Control(QWidget* window, const char* name) const {
    // The search goes by object name through all descendants. A missing control ends the whole
    // program with qFatal, because QVERIFY cannot return from a function that yields a value.
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  // Sends a real mouse press and release. For Button3 the call comes back only when the run has
  // ended, so tests read results right after it and use timers for whatever must happen during a
  // run.
  void Click(const char* button) {
    QTest::mouseClick(Control<QPushButton>(Form1(), button), Qt::LeftButton);
  }
  // Any window name other than "Form2" selects Form3.
  QLineEdit* Field(const char* window, const char* name) const {
    QWidget* w = QByteArray(window) == "Form2" ? static_cast<QWidget*>(windows_.Form2)
                                               : static_cast<QWidget*>(windows_.Form3);
    return Control<QLineEdit>(w, name);
  }
  // TimeStep is Edit12 and ModeCount is Edit11; every other field falls through to Edit1, so a new
  // global field needs its own case here and in TypeConstants.
  QLineEdit* Global(furnace::GlobalField field) const {
    return Field("Form3", field == furnace::GlobalField::TimeStep    ? "Edit12"
                          : field == furnace::GlobalField::ModeCount ? "Edit11"
                                                                     : "Edit1");
  }
  // Unlike Control, this may return null, since the progress window need not exist outside a run.
  QProgressDialog* Progress() const {
    return Form1()->findChild<QProgressDialog*>(QStringLiteral("RunProgress"));
  }
  // Types a constants file's texts into the fields it names.
  void TypeConstants(const char* file) {
    auto parsed = furnace::ParseConstantsFile(DataLines(file).join(QLatin1Char('\n')).toStdString());
    // A failed check here leaves only this helper; the calling test is marked as failed but
    // carries on.
    QVERIFY(std::holds_alternative<std::vector<furnace::ConstantsAssignment>>(parsed));
    for (const auto& a : std::get<std::vector<furnace::ConstantsAssignment>>(parsed)) {
      const QString text = QString::fromStdString(a.text);
      // A section assignment goes to Form2 by section number and field, a global one to Form3 by
      // control name. Fields the file does not name keep their present text, so two files typed in
      // turn add up.
      if (!a.global) {
        windows_.Form2->SectionEdit(a.section, a.section_field)->setText(text);
        continue;
      }
      const char* name = a.global_field == furnace::GlobalField::TimeStep    ? "Edit12"
                         : a.global_field == furnace::GlobalField::ModeCount ? "Edit11"
                                                                             : "Edit1";
      Field("Form3", name)->setText(text);
    }
  }

 private slots:
  void init() {
    windows_ = CreateFurnaceWindows(furnace::FieldTextTable());
    // The presenter outlives the windows, so messages of the previous test must go before this one
    // counts its own.
    presenter_.messages.clear();
    // Set before any command runs, so that a failing run records its message here.
    Form1()->SetMessagePresenter(&presenter_);
    Form1()->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1()));
  }
  // Assigning an empty set releases the main window, and its child windows with it, before the
  // next init() builds new ones.
  void cleanup() { windows_ = FurnaceWindows(); }

  void startUpState() {
    QVERIFY(Form1()->isVisible());
    QVERIFY(!windows_.Form2->isVisible());
    QVERIFY(!windows_.Form3->isVisible());
    QCOMPARE(Form1()->windowTitle(), QStringLiteral("сама прога"));
    // The designed client area lies below the menu bar, which is not part of it.
    QCOMPARE(Form1()->ClientArea()->size(), QSize(526, 400));
    QCOMPARE(Form1()->ClientArea()->pos(), QPoint(0, Form1()->MenuBar()->height()));
    // The status bar lies below it.
    QCOMPARE(Form1()->StatusBar()->pos(), QPoint(0, Form1()->MenuBar()->height() + 400));
    // The outer size is the designed 526 by 400 plus the heights of the two bars, which depend on
    // the platform's style and so are read rather than written as numbers.
    QCOMPARE(Form1()->size(),
             QSize(526, 400 + Form1()->MenuBar()->height() + Form1()->StatusBar()->height()));
    QCOMPARE(Control<QListView>(Form1(), "ListBox2")->model()->rowCount(), 0);
    // The comma comes from the numeric locale of the test process, which
    // decimalSeparatorFollowsLocaleChange alters and puts back.
    QCOMPARE(Form1()->DecimalSeparator(), ',');
    // The constants windows belong to the main window: once shown they are
    // transient for it (in front of it, no taskbar entry, gone with it).
    for (QWidget* window : {static_cast<QWidget*>(windows_.Form2),
                            static_cast<QWidget*>(windows_.Form3)}) {
      QVERIFY(window->isWindow());
      QCOMPARE(window->parentWidget(), Form1());
      window->show();
      // A widget has a window handle only once its native window is created, so the transient
      // parent can be read only after showing.
      QVERIFY(QTest::qWaitForWindowExposed(window));
      QCOMPARE(window->windowHandle()->transientParent(), Form1()->windowHandle());
    }
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::newRow("Button1") << "Button1" << QRect(309, 24, 201, 25) << "Константы позиций печи";
    QTest::newRow("Button2") << "Button2" << QRect(309, 55, 201, 25) << "Константы изделия";
    QTest::newRow("ListBox2") << "ListBox2" << QRect(8, 24, 295, 354) << "";
    QTest::newRow("Button3") << "Button3" << QRect(320, 96, 75, 25) << "считать";
    QTest::newRow("Button4") << "Button4" << QRect(320, 127, 190, 25)
                             << "Сохранить все результаты в фаил";
    QTest::newRow("Label2") << "Label2" << QRect(41, 6, 193, 12)
                            << "место и время включение датчиков";
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // Searched directly rather than through Control, so that a missing control fails its own row
    // and not the whole program.
    QWidget* control = Form1()->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), Form1()->ClientArea());
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font().pixelSize(), 11);
    // The text is compared for buttons and the label only; ListBox2 matches neither cast, and its
    // empty text column is not used.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QCOMPARE(button->text(), text);
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->text(), text);
      QVERIFY(label->wordWrap());
      QVERIFY(label->autoFillBackground());
    }
    // Resizing the window neither moves nor stretches a control.
    Form1()->resize(900, 700);
    QCOMPARE(control->geometry(), geometry);
    // At 200 by 150 most controls lie outside the window, so a layout that squeezed them to fit
    // would show up here.
    Form1()->resize(200, 150);
    QCOMPARE(control->geometry(), geometry);
  }

  void tabOrder() {
    Form1()->activateWindow();
    // Key focus belongs to the active window; without this wait focusWidget() could be null.
    QVERIFY(QTest::qWaitForWindowActive(Form1()));
    Control<QWidget>(Form1(), "Button1")->setFocus(Qt::TabFocusReason);
    // Five Tabs from Button1 end on Button1 again, which proves that the chain is closed and holds
    // no further stop.
    for (const char* next : {"Button2", "ListBox2", "Button3", "Button4", "Button1"}) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
  }

  void computeBeforeAnyConstantsWindowWasOpened() {
    Click("Button3");
    // The run takes its input from the fields of windows that were never shown, and running does
    // not open them.
    QCOMPARE(ModelLines(Form1()->Results()), DataLines("default-run.expected.txt"));
    QVERIFY(presenter_.messages.empty());
    QVERIFY(!windows_.Form2->isVisible());
    QVERIFY(!windows_.Form3->isVisible());
  }

  void twoRunsAppendTwice() {
    Click("Button3");
    Click("Button3");
    const QStringList once = DataLines("default-run.expected.txt");
    // Lines are added, never cleared, and the second default run yields the same lines as the
    // first, so nothing left over from the first run alters them.
    QCOMPARE(ModelLines(Form1()->Results()), once + once);
    QVERIFY(presenter_.messages.empty());
  }

  void fieldEditedInHiddenWindowIsUsed() {
    Click("Button1");
    QVERIFY(QTest::qWaitForWindowExposed(windows_.Form2));
    QLineEdit* d20 = Field("Form2", "Edit63");
    d20->clear();
    // Typed key by key into a shown window, as a user would, rather than set by setText.
    QTest::keyClicks(d20, QStringLiteral("abc"));
    // Closing only hides the window: the object and its text survive, which the run below and the
    // reopening at the end both rely on.
    windows_.Form2->close();
    QVERIFY(!windows_.Form2->isVisible());

    Click("Button3");
    // The run fails at section 20, so the lines written before it got there remain.
    QCOMPARE(ModelLines(Form1()->Results()), DataLines("bad-d20.expected.txt"));
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, FullStopped(DataLines("bad-d20.message.txt")));

    Click("Button1");
    QCOMPARE(Field("Form2", "Edit63")->text(), QStringLiteral("abc"));
  }

  void invalidTextShowsMessageAndKeepsEarlierLines_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("appended");
    // The integer messages carry doubled quotes around the text and the floating point ones single
    // quotes; an empty integer field therefore gives four quotes in a row. The comparison is
    // exact.
    QTest::newRow("K not an integer")
        << "Form3" << "Edit11" << "abc" << "''abc'' is not a valid integer value." << QStringList();
    QTest::newRow("S empty")
        << "Form3" << "Edit12" << "" << "'''' is not a valid integer value." << QStringList();
    // With a comma as decimal separator "0.2" is no number, though it would be one under a full
    // stop.
    QTest::newRow("A with a full stop under a comma")
        << "Form3" << "Edit1" << "0.2" << "'0.2' is not a valid floating point value."
        << QStringList();
    // A bad global text stops the run before its first line, so nothing is appended; a bad section
    // text is met only when the run reaches that section, so the earlier lines are.
    QTest::newRow("D of section 20 (Edit63) not an integer")
        << "Form2" << "Edit63" << "abc" << FullStopped(DataLines("bad-d20.message.txt"))
        << DataLines("bad-d20.expected.txt");
  }
  void invalidTextShowsMessageAndKeepsEarlierLines() {
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QStringList, appended);
    // A good run comes first, so that the check at the end also shows that a failing run leaves
    // older lines alone.
    Click("Button3");
    const QStringList first = DataLines("default-run.expected.txt");

    Field(qPrintable(window), qPrintable(field))->setText(text);
    Click("Button3");
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, message);
    QCOMPARE(presenter_.messages[0].caption, kTitle);
    QVERIFY(presenter_.messages[0].icon == MessagePresenter::Icon::Stop);
    QCOMPARE(ModelLines(Form1()->Results()), first + appended);
  }

  // The mode counter lives as long as the program: a run with K = 0 after
  // one with K = 4 ends in a division by zero.
  void oneComputationForTheProgramsLife() {
    TypeConstants("modeindex-1.constants.txt");
    Click("Button3");
    QVERIFY(presenter_.messages.empty());
    // Only the fields change between the two runs; the windows stay, and with them the counter the
    // first run left behind. Calling init() in between would hide the effect.
    TypeConstants("modeindex-2.constants.txt");
    Click("Button3");
    QCOMPARE(ModelLines(Form1()->Results()), DataLines("modeindex.expected.txt"));
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, FullStopped(DataLines("modeindex.message.txt")));
  }

  // The status bar below the designed area says where each run ended; the
  // box says what, as designed.
  void statusLineNamesWhereTheRunEnded() {
    Click("Button3");
    QCOMPARE(Form1()->StatusText(), QStringLiteral("Готово: строк 184"));
    // The status line reports the field by section and name, which the box does not: both show the
    // same error text, but only the status line says whose it is.
    QLineEdit* l5 = windows_.Form2->SectionEdit(5, furnace::SectionField::SegmentLength);
    l5->setText(QStringLiteral("0,2x"));
    Click("Button3");
    QCOMPARE(Form1()->StatusText(),
             QStringLiteral("Секция 5, поле L: '0,2x' is not a valid floating point value."));
    // The bad length is mended first, so that the next failure can come only from K.
    l5->setText(QStringLiteral("10"));
    Global(furnace::GlobalField::ModeCount)->setText(QStringLiteral("x"));
    Click("Button3");
    QCOMPARE(Form1()->StatusText(),
             QStringLiteral("Глобальные константы, поле K: ''x'' is not a valid integer value."));
    Global(furnace::GlobalField::ModeCount)->setText(QStringLiteral("100"));
    // Sections 3, 27 and 40 get the same text, and the status names section 3, the first of them,
    // where the run ended.
    for (int n : {3, 27, 40})
      windows_.Form2->SectionEdit(n, furnace::SectionField::PointCount)->setText(QStringLiteral("40"));
    Click("Button3");
    QCOMPARE(Form1()->StatusText(),
             QStringLiteral("Секция 3, шаг 3: Invalid floating point operation."));
    // Three failing runs have each left a message by now, so the newest is at the back.
    QCOMPARE(presenter_.messages.back().text, QStringLiteral("Invalid floating point operation."));
  }

  // A long run: after half a second the progress window shows the section
  // and the lines so far, the windows go on repainting, lines appear, a click
  // on "считать" is dropped rather than queued, and "Прервать" ends the run
  // with its lines kept and no box. The stopped run leaves the mode counter
  // at K + 1, which a following run with K = 0 and T = 0 shows.
  void longRunShowsProgressAndStops() {
    // A = 0, K = 9, D = 4 everywhere: millions of lines, about a minute.
    Global(furnace::GlobalField::Conductivity)->setText(QStringLiteral("0"));
    Global(furnace::GlobalField::ModeCount)->setText(QStringLiteral("9"));
    for (int n = 1; n <= 42; ++n)
      windows_.Form2->SectionEdit(n, furnace::SectionField::PointCount)->setText("4");
    // The spy counts every clicked signal of the button, so a click that came through during the
    // run would make the count 2.
    QSignalSpy clicks(Control<QPushButton>(Form1(), "Button3"), &QPushButton::clicked);
    // A list view paints on its viewport, so that is the widget to watch.
    PaintCounter paints(Form1()->ResultsView()->viewport());

    bool hidden_at_first = false, shown = false, busy = false, repainted = false;
    QString state;
    int rows_during = 0;
    QElapsedTimer since_click;
    since_click.start();
    // The timers are set before the click and fire inside it, while the run lets events through.
    // On a slow machine this one may come late, so a visible window is accepted if half a second
    // has already passed.
    QTimer::singleShot(100, Form1(), [&] {
      hidden_at_first = Progress() && (!Progress()->isVisible() || since_click.elapsed() >= 500);
    });
    QTimer::singleShot(1200, Form1(), [&] {
      shown = Progress() != nullptr && Progress()->isVisible();
      // Without a visible progress window the steps below would use a null pointer or press a
      // hidden button; the flag then fails the test after the run.
      if (!shown) return;
      state = Progress()->labelText();
      busy = QApplication::overrideCursor() != nullptr &&
             QApplication::overrideCursor()->shape() == Qt::BusyCursor;
      // The count is taken before the update is asked for, and waiting 200 ms lets the paint event
      // arrive while the run is still active.
      const int before = paints.paints;
      Form1()->ResultsView()->viewport()->update();
      QTest::qWait(200);
      repainted = paints.paints > before;
      rows_during = Form1()->Results().rowCount();
      // Pressed while the run is active, and before the stop, so that a queued click would have
      // its chance once the run ends.
      Click("Button3");
      QTest::mouseClick(Progress()->findChild<QPushButton*>(QStringLiteral("StopButton")),
                        Qt::LeftButton);
    });
    Click("Button3");
    // The timer callbacks only store what they saw; a QVERIFY inside them would leave the callback
    // alone and not this test.
    QVERIFY(hidden_at_first);
    QVERIFY(shown);
    // The label's form, whatever section the run has reached by then.
    static const QRegularExpression form(QStringLiteral(
        "^Секция ([1-9]|[1-3]\\d|4[0-2]) из 42\nВыполнено: \\d{1,2} %\nСтрок: \\d{1,3}( \\d{3})*\n"
        "Прошло: \\d+:\\d\\d\nОсталось: (…|\\d+:\\d\\d)$"));
    // Line counts are grouped in threes by spaces, as in "1 234 567", and the remaining time may
    // be an ellipsis instead of minutes and seconds. A mismatch prints the whole label.
    QVERIFY2(form.match(state).hasMatch(), qPrintable(state));
    QVERIFY(busy);
    QVERIFY(repainted);
    QVERIFY(rows_during > 0);
    QVERIFY(!Progress() || !Progress()->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(presenter_.messages.empty());
    // Every line stored is shown, and more than were there at the stop.
    const ResultsListModel& results = Form1()->Results();
    // Lines are stored first and published to the view apart; a stop must not leave stored lines
    // unpublished.
    QCOMPARE(static_cast<std::size_t>(results.rowCount()), results.StoredCount());
    QVERIFY(results.rowCount() >= rows_during);
    QVERIFY(results.rowCount() < 62'000'000);
    // The first 19 characters are the fixed start of the line up to and including the equals sign;
    // the number after it is left out.
    QCOMPARE(ModelLines(results).value(0).left(19), QStringLiteral("Секция 1. Источник="));
    QTest::qWait(300);  // a queued click would have started a run by now
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!Form1()->RunActive());

    // The texts of the stopped run, its mode counter at the start (0), and K + 1 after it.
    QCOMPARE(Form1()->LastRunTexts().GlobalText(furnace::GlobalField::ModeCount), "9");
    // LastRunModeIndex() is the counter as the last run found it, not as it left it: 0 for this
    // run, and 9 + 1 = 10 once the next run has started.
    QCOMPARE(Form1()->LastRunModeIndex(), 0);
    const int rows = results.rowCount();
    // Conductivity and the point count of section 1 are put back by hand before the file is typed,
    // so that the next run does not start from the long run's values for them.
    Global(furnace::GlobalField::Conductivity)->setText(QStringLiteral("0,2"));
    windows_.Form2->SectionEdit(1, furnace::SectionField::PointCount)
        ->setText(QString::fromStdString(furnace::DefaultSectionText(1, furnace::SectionField::PointCount)));
    TypeConstants("modeindex-2.constants.txt");
    Click("Button3");
    QCOMPARE(Form1()->LastRunModeIndex(), 10);
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("Floating point division by zero."));
    QVERIFY(results.rowCount() >= rows);
  }

  // New lines are followed when the list was scrolled to its end, and
  // otherwise the list stays where the user left it.
  void listFollowsNewLinesOnlyFromItsEnd() {
    QScrollBar* bar = Form1()->ResultsView()->verticalScrollBar();
    Click("Button3");
    // The list must be longer than its viewport; otherwise value and maximum would both be 0 and
    // the next check would prove nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Position 10 is neither the start nor the end, so a jump either way is noticed.
    bar->setValue(10);
    Click("Button3");
    QCOMPARE(bar->value(), 10);
    bar->setValue(bar->maximum());
    Click("Button3");
    // Three runs of 184 lines make 552, so the run made while scrolled away added its lines as
    // well.
    QCOMPARE(Form1()->Results().rowCount(), 3 * 184);
    QCOMPARE(bar->value(), bar->maximum());
  }

  // A constants file dropped during a run is dropped itself, not opened
  // (nor later).
  void fileDroppedDuringRunIsIgnored() {
    QTemporaryFile file;
    QVERIFY(file.open());
    // The file asks for 3 where section 20 starts with 4, so the field's text tells whether it was
    // opened.
    file.write("D20=3\n");
    file.close();
    // The large K keeps the run going past both timers, 300 + 900 = 1200 ms after the click.
    Global(furnace::GlobalField::ModeCount)->setText(QStringLiteral("200000"));
    // Starts as true so that the test fails if the timer never fires.
    bool accepted = true;
    QTimer::singleShot(300, Form1(), [&] {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(file.fileName())});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(Form1(), &enter);
      accepted = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
      // The drop is sent although the drag was to be refused, so the drop handler is tested by
      // itself.
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(Form1(), &drop);
      // The stop waits a further 900 ms because the progress window appears only after half a
      // second.
      QTimer::singleShot(900, Form1(), [this] {
        QTest::mouseClick(Progress()->findChild<QPushButton*>(QStringLiteral("StopButton")),
                          Qt::LeftButton);
      });
    });
    Click("Button3");
    QVERIFY(!accepted);
    // Gives a drop that was merely put off time to take effect before the field is read.
    QTest::qWait(200);
    QCOMPARE(windows_.Form2->SectionEdit(20, furnace::SectionField::PointCount)->text(),
             QStringLiteral("4"));
    QVERIFY(Form1()->StatusText().startsWith(QStringLiteral("Прервано")));
  }

  // Closing the main window during a run stops the run, then the window closes.
  void closingDuringRunStopsItFirst() {
    // The edited K is not kept: the question at the end is answered so.
    struct Discard : Confirmation {
      bool Confirm(QWidget*, const QString&, const QString&, const QString&) override { return false; }
      SaveAnswer AskToSave(QWidget*, const QString&, const QString&) override {
        // Counting the questions shows that closing, which first has to stop the run, asks once
        // and not again when the window finally closes.
        ++asked;
        return SaveAnswer::Discard;
      }
      int asked = 0;
    } discard;
    windows_.Menu->SetConfirmation(&discard);
    Global(furnace::GlobalField::ModeCount)->setText(QStringLiteral("10000"));
    // close() arrives while the run is active, from inside the click below.
    QTimer::singleShot(300, Form1(), [this] { Form1()->close(); });
    Click("Button3");
    QVERIFY(presenter_.messages.empty());
    // The window may close only after the click has returned, so this keeps processing events
    // until it is hidden.
    QTRY_VERIFY(!Form1()->isVisible());
    QCOMPARE(discard.asked, 1);
    // discard is a local object and the windows live until cleanup(), so the menu must let go of
    // it here.
    windows_.Menu->SetConfirmation(nullptr);
  }

  // A line wider than the list is drawn whole, and the horizontal scroll
  // bar reaches its end.
  void longLineDrawnWholeAndReachable() {
    const QString line = QStringLiteral("Секция 42.источник=-1,23456789012345E-300.включился=") +
                         QString(40, QLatin1Char('7')) + QStringLiteral("9,87654321");
    // A view with uniform row sizes measures one row for all: here a short
    // one, after the long one, published apart.
    Form1()->Results().AppendLine(line.toStdString());
    // AppendLine alone only stores the line; PublishAppended makes the view learn of it. The wait
    // lets the view lay out the long row before the short one arrives.
    Form1()->Results().PublishAppended();
    QTest::qWait(20);
    Form1()->Results().AppendLine("Секция 2.источник=1.включился=2");
    Form1()->Results().PublishAppended();
    QListView* view = Form1()->ResultsView();
    view->scrollToTop();
    QTest::qWait(20);
    const int text_width = QFontMetrics(view->font()).horizontalAdvance(line);
    // If the line fitted the viewport, the checks on scrolling would pass without showing
    // anything.
    QVERIFY(text_width > view->viewport()->width());
    QScrollBar* bar = view->horizontalScrollBar();
    // The furthest pixel that can be seen is the bar's maximum plus the viewport's width, and it
    // has to reach the end of the text.
    QVERIFY2(bar->maximum() + view->viewport()->width() >= text_width,
             qPrintable(QStringLiteral("%1 + %2 < %3").arg(bar->maximum()).arg(view->viewport()->width()).arg(text_width)));
    bar->setValue(bar->maximum());
    TextRecorder recorder(view->viewport()->size());
    // Rendering into the recorder catches the strings handed to the painter, so text shortened on
    // the way is seen without comparing pixels.
    view->viewport()->render(&recorder);
    const QString drawn = recorder.texts.join(QString());
    QVERIFY2(drawn.contains(line), qPrintable(drawn));
    // U+2026 is the ellipsis Qt puts in place of text it cuts off.
    QVERIFY(!drawn.contains(QChar(0x2026)));
  }

  void showingVisibleWindowChangesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("Button1 shows Form2") << "Button1" << "Form2";
    QTest::newRow("Button2 shows Form3") << "Button2" << "Form3";
  }
  void showingVisibleWindowChangesNothing() {
    QFETCH(QString, button);
    QFETCH(QString, window);
    QWidget* shown = window == "Form2" ? static_cast<QWidget*>(windows_.Form2)
                                       : static_cast<QWidget*>(windows_.Form3);
    Click(qPrintable(button));
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QLineEdit* first = shown->findChildren<QLineEdit*>().value(0);
    first->setText(QStringLiteral("edited"));
    // Position 3 lies inside "edited". Setting the text again, even to the same value, would move
    // the cursor to the end, so the position reveals a refill that the texts cannot.
    first->setCursorPosition(3);

    // Pairs each field's object name with its text, so a failed comparison names the field that
    // changed.
    const auto texts = [shown] {
      QStringList all;
      for (auto* edit : shown->findChildren<QLineEdit*>()) all << edit->objectName() + "=" + edit->text();
      return all;
    };
    const QStringList before = texts();
    const QRect geometry = shown->geometry();
    Click(qPrintable(button));
    QVERIFY(shown->isVisible());
    QCOMPARE(texts(), before);
    QCOMPARE(shown->geometry(), geometry);
    QCOMPARE(first->cursorPosition(), 3);
  }

  void decimalSeparatorFollowsLocaleChange() {
    // QCOMPARE returns from the test on failure; the guard still restores the comma, on which the
    // later tests depend.
    const auto restore = qScopeGuard([] {
      qputenv("LC_NUMERIC", "ru_RU.UTF-8");
      QEvent change(QEvent::LocaleChange);
      QCoreApplication::sendEvent(qApp, &change);
    });
    qputenv("LC_NUMERIC", "C.UTF-8");
    QEvent change(QEvent::LocaleChange);
    // Changing the variable is not enough: the program takes up the new separator on the
    // LocaleChange event sent to the application.
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(Form1()->DecimalSeparator(), '.');
    // The fields are not rewritten, so the start text "0,2" is now refused.
    Click("Button3");
    QCOMPARE(presenter_.messages.size(), std::size_t{1});
    QCOMPARE(presenter_.messages[0].text, QStringLiteral("'0,2' is not a valid floating point value."));

    qputenv("LC_NUMERIC", "ru_RU.UTF-8");
    QCoreApplication::sendEvent(qApp, &change);
    QCOMPARE(Form1()->DecimalSeparator(), ',');
  }

  void startTextsFromConstantsFile() {
    QTemporaryFile file;
    QVERIFY(file.open());
    // One line for each case: a comment, a line ending in CR LF, a plain one, a value with a
    // leading space and an empty value. The CR is dropped, the space is kept as part of the text,
    // and the empty value empties the field.
    file.write("# start texts\nK=7\r\nD2=9\nT42= 0,5\nL1=\n");
    file.close();
    std::string error;
    const auto texts = furnace::StartupTexts(file.fileName().toStdString(), error);
    QVERIFY2(texts.has_value(), error.c_str());
    // Replaces the windows made by init(), which are destroyed here, with ones that start from the
    // file's texts.
    windows_ = CreateFurnaceWindows(*texts);
    QCOMPARE(Field("Form3", "Edit11")->text(), QStringLiteral("7"));
    QCOMPARE(Field("Form2", "Edit1")->text(), QStringLiteral("9"));
    QCOMPARE(Field("Form2", "Edit118")->text(), QStringLiteral(" 0,5"));
    QCOMPARE(Field("Form2", "Edit7")->text(), QString());
    // Fields the file does not name keep their start texts.
    QCOMPARE(Field("Form3", "Edit12")->text(), QStringLiteral("100"));
    QCOMPARE(Field("Form2", "Edit8")->text(), QStringLiteral("5"));
    QCOMPARE(Field("Form2", "Edit117")->text(), QStringLiteral("10"));
  }

  void refusedConstantsFileNamesFileAndLine() {
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("K=7\nX9=1\n");
    file.close();
    std::string error;
    QVERIFY(!furnace::StartupTexts(file.fileName().toStdString(), error).has_value());
    // The valid first line does not save the file: the bad second line refuses all of it, and the
    // error begins with the path and line number, as in "path:2: ".
    QVERIFY2(QString::fromStdString(error).startsWith(file.fileName() + QStringLiteral(":2: ")),
             error.c_str());
    QVERIFY(!furnace::StartupTexts("/nonexistent/constants.txt", error).has_value());
    QCOMPARE(QString::fromStdString(error),
             QStringLiteral("cannot read '/nonexistent/constants.txt': No such file or directory"));
  }

  void applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/furnace" << "furnace";
    // Only the last part of the path counts, so the full stop in the folder "a.b" does not cut the
    // title; "Furnace.Tool.exe" then ends at its first one.
    QTest::newRow("cut at the first full stop") << "/opt/a.b/Furnace.Tool.exe" << "Furnace";
    // The first letter keeps its case, as "furnace" in the first row shows, and the rest is
    // lowered, Cyrillic letters included.
    QTest::newRow("all after the first lowered") << "FURNACE.EXE" << "Furnace";
    QTest::newRow("Cyrillic") << "/x/ПЕЧЬ" << "Печь";
    QTest::newRow("nothing before the stop") << "/x/.hidden" << "";
  }
  void applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(furnace::ApplicationTitleFor(path), title);
  }

  // Last: it runs the application's event loop to its end.
  void closingMainWindowEndsProgramWhileConstantsWindowIsShown() {
    Click("Button1");
    Click("Button2");
    QVERIFY(windows_.Form2->isVisible() && windows_.Form3->isVisible());
    // A zero timer fires once exec() below is running, so the close happens inside the event loop.
    QTimer::singleShot(0, Form1(), [this] { Form1()->close(); });
    QTimer failsafe;
    failsafe.setSingleShot(true);
    // If the loop has not ended by itself after five seconds, exit code 1 makes the comparison
    // fail instead of letting the program hang.
    connect(&failsafe, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    failsafe.start(5000);
    QCOMPARE(QApplication::exec(), 0);
  }
};

FURNACE_UI_TEST_MAIN(Form1Test)
#include "form1_test.moc"
