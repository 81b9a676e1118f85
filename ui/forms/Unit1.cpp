/*
 * Starts runs of the computation from the main window and shows their lines, with the menus,
 * status line, export and chart around them. Button3Click() copies the field texts, mode index and
 * separator, lets a worker append lines to the list model, and spins a local event loop until the
 * worker finishes. That copy stays as the last run, which the chart is drawn from.
 * AttachConstantsWindows() must be called before a run is started or a constants window is opened.
 * While `run_` is set, a second run is refused and closing is postponed.
 */
#include "ui/forms/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QString>

#include <algorithm>
#include <optional>

#include "engine/constants/field_text_table.h"
#include "engine/numbers/error_display.h"
#include "engine/run/section_computation.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/common/application_title.h"
#include "ui/common/decimal_separator.h"
#include "ui/forms/field_text_snapshot.h"
#include "ui/forms/form_controls.h"
#include "ui/list/line_width_meter.h"
#include "ui/common/message_presenter.h"
#include "ui/list/results_export.h"
#include "ui/list/report_line_section.h"
#include "ui/list/results_list_model.h"
#include "ui/run/run_end_text.h"
#include "ui/run/run_input_blocker.h"
#include "ui/run/run_progress_dialog.h"
#include "ui/run/run_work_estimate.h"
#include "ui/run/run_worker.h"
#include "ui/list/whole_line_delegate.h"
#include "ui/chart/section_chart_window.h"
#include "ui/run/status_line.h"
#include "ui/forms/window_field_texts.h"

using furnace::ControlRect;

namespace {

constexpr const char* kResultsFileName = "1.txt";
// The designed client area.
constexpr int kClientWidth = 526;
constexpr int kClientHeight = 400;
// How often a run's progress and new lines are shown.
constexpr int kRunTickMs = 100;

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      computation_(std::make_unique<furnace::SectionComputation>()),
      presenter_(&ModalMessagePresenter()),
      decimal_separator_(furnace::SystemDecimalSeparator()) {
  setObjectName(QStringLiteral("Form1"));
  // This resizes the window before the bars exist. A hidden window gets its resize event only when
  // it is shown, so resizeEvent() finds them in place.
  furnace::SetUpFormWindow(this, QStringLiteral("сама прога"), kClientWidth, kClientHeight, 11);
  // The order matters: the client area is placed under the menu bar, and the status bar under the
  // client area, each reading the position set before it.
  CreateMenuBar();
  CreateControls();
  CreateStatusBar();
  CreateConnections();
  // The first size covered the client area alone. With a menu bar of 22 pixels and a status bar of
  // 20 the height becomes 22 + 400 + 20 = 442.
  resize(kClientWidth, client_area_->y() + kClientHeight + status_bar_->height());
}

void TForm1::CreateStatusBar() {
  // Below the designed client area, as the menu bar is above it.
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName(QStringLiteral("StatusBar"));
  status_bar_->setSizeGripEnabled(false);
  // A label rather than the bar's own message, so that its text can be
  // selected and copied.
  status_text_ = new StatusLine(status_bar_);
  status_bar_->addWidget(status_text_, 1);
  status_bar_->setGeometry(0, client_area_->y() + kClientHeight, kClientWidth,
                           status_bar_->sizeHint().height());
}

void TForm1::CreateMenuBar() {
  menu_bar_ = new QMenuBar(this);
  menu_bar_->setObjectName(QStringLiteral("MenuBar"));
  file_menu_ = menu_bar_->addMenu(QStringLiteral("&Файл"));
  edit_menu_ = menu_bar_->addMenu(QStringLiteral("&Правка"));
  view_menu_ = menu_bar_->addMenu(QStringLiteral("&Вид"));
  help_menu_ = menu_bar_->addMenu(QStringLiteral("&Справка"));
  QAction* chart = view_menu_->addAction(QStringLiteral("&Температуры секции…"));
  chart->setObjectName(QStringLiteral("SectionChartAction"));
  chart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(chart, &QAction::triggered, this, [this] {
    // An existing chart window keeps its section; the first opening starts with section 1.
    ShowSectionChart(section_chart_ != nullptr ? section_chart_->Section() : 1);
  });
  menu_bar_->setGeometry(0, 0, kClientWidth, menu_bar_->sizeHint().height());
}

// Stretches the two bars to the window's width; the client area keeps its designed size and place.
void TForm1::resizeEvent(QResizeEvent* event) {
  menu_bar_->setGeometry(0, 0, width(), menu_bar_->sizeHint().height());
  const int status_height = status_bar_->sizeHint().height();
  // The status bar follows the bottom edge but stays below the client area. If that area ends at
  // 422 and the bar is 20 high, a window of 600 puts the bar at 580, while one of 430 keeps it at
  // 422, partly cut off.
  status_bar_->setGeometry(0, std::max(height() - status_height, client_area_->y() + kClientHeight),
                           width(), status_height);
  QWidget::resizeEvent(event);
}

TForm1::~TForm1() = default;

std::int32_t TForm1::NextRunModeIndex() const { return computation_->ModeIndex(); }

void TForm1::CreateControls() {
  client_area_ = new QWidget(this);
  client_area_->setObjectName(QStringLiteral("ClientArea"));
  client_area_->setGeometry(0, menu_bar_->height(), kClientWidth, kClientHeight);
  QWidget* const client = client_area_;
  // Created in tab order, so the first of them takes the focus first.
  Button1 = furnace::MakeButton(client, "Button1", QStringLiteral("Константы позиций печи"),
                                ControlRect{309, 24, 201, 25});
  Button2 = furnace::MakeButton(client, "Button2", QStringLiteral("Константы изделия"),
                                ControlRect{309, 55, 201, 25});

  results_ = new ResultsListModel(this);
  ListBox2 = new QListView(client);
  ListBox2->setObjectName(QStringLiteral("ListBox2"));
  ListBox2->setModel(results_);
  // Uniform rows keep millions of lines quick; the delegate makes every row
  // as wide as the widest line, and nothing is elided.
  ListBox2->setUniformItemSizes(true);
  ListBox2->setTextElideMode(Qt::ElideNone);
  ListBox2->setItemDelegate(new WholeLineDelegate(*results_, ListBox2));
  // The meter is built from the font the list has now; a later change of that font would need a
  // new meter.
  results_->SetLineWidthMeter(std::make_shared<LineWidthMeter>(ListBox2->font()));
  ListBox2->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox2->setGeometry(8, 24, 295, 354);

  Button3 = furnace::MakeButton(client, "Button3", QStringLiteral("считать"),
                                ControlRect{320, 96, 75, 25});
  Button4 = furnace::MakeButton(client, "Button4", QStringLiteral("Сохранить все результаты в фаил"),
                                ControlRect{320, 127, 190, 25});

  Label2 = furnace::MakeLabel(client, QStringLiteral("Label2"),
                              QStringLiteral("место и время включение датчиков"),
                              ControlRect{41, 6, 193, 12}, furnace::LabelSizing::FixedWrapped);
  Label2->setAutoFillBackground(true);

  furnace::ChainTabOrder({Button1, Button2, ListBox2, Button3, Button4});
}

void TForm1::CreateConnections() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(ListBox2, &QListView::doubleClicked, this, &TForm1::ListBox2DblClick);
}

// Both pointers are dereferenced here, so neither may be null. The windows must outlive their use
// through `field_texts_`, which Button3Click() reads at the start of a run.
void TForm1::AttachConstantsWindows(TForm2* form2, TForm3* form3) {
  Form2 = form2;
  Form3 = form3;
  field_texts_ = std::make_unique<WindowFieldTexts>(*form2, *form3);
}

void TForm1::SetMessagePresenter(MessagePresenter* presenter) {
  // Null brings back the modal boxes, so `presenter_` can be used without a check.
  presenter_ = presenter != nullptr ? presenter : &ModalMessagePresenter();
}

void TForm1::Button1Click() { furnace::ShowAndBringToFront(Form2); }

void TForm1::Button2Click() { furnace::ShowAndBringToFront(Form3); }

// Returns only after the run has ended, yet the window keeps repainting because events are handled
// in the local loop. Other methods of this window can therefore run in the middle of this one.
void TForm1::Button3Click() {
  if (run_ != nullptr) return;  // one run at a time
  // The run reads this copy on its own thread; nothing can edit a field
  // while it lasts, so it reads what it would have read from the windows.
  last_run_texts_ = SnapshotOf(*field_texts_);
  // Saved before the worker gets the computation, so that the chart later receives the index this
  // run started with.
  last_run_mode_index_ = computation_->ModeIndex();
  last_run_separator_ = decimal_separator_;
  has_last_run_ = true;
  results_->MarkRunStart();
  status_text_->clear();
  // The counts shown are differences from here: 500 lines before and 800 after mean that this run
  // added 300.
  const std::size_t lines_before = results_->StoredCount();
  // Declared outside the block because it is needed once the worker, the dialog and the input
  // blocker are gone.
  std::optional<furnace::RunError> error;
  {
    // Input is blocked while the computation lasts, and no longer: the
    // boxes that follow it take input as ever.
    furnace::RunProgress steps;
    const RunWorkEstimate estimate(last_run_texts_);
    furnace::RunOptions options;
    options.decimal_separator = decimal_separator_;
    options.progress = &steps;
    RunWorker worker(*computation_, last_run_texts_, *results_, options);
    RunProgressDialog progress(this);
    RunInputBlocker blocker(&progress);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    run_ = &worker;
    // Declared after the worker, so it is destroyed first: `run_` is cleared before the worker it
    // points to goes away, also when the block is left by an exception.
    const auto end_of_run = qScopeGuard([this] {
      run_ = nullptr;
      QApplication::restoreOverrideCursor();
    });

    QEventLoop loop;
    // Connected before Start(); otherwise a very short run could finish with nothing listening,
    // and the loop would not end.
    connect(&worker, &RunWorker::Finished, &loop, &QEventLoop::quit);
    // Stopping is a request: the loop goes on until the worker reports that it has finished, and
    // the dialog says so meanwhile.
    connect(&progress, &QProgressDialog::canceled, &worker, [&worker, &progress] {
      worker.Stop();
      progress.ShowStopping();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    // Laying out a list of millions of rows takes a while: new lines are shown
    // at most as often as leaves the window most of its time to repaint.
    QElapsedTimer since_publish;
    since_publish.start();
    qint64 publish_cost_ms = 0;
    connect(&tick, &QTimer::timeout, &loop, [&] {
      RunProgressDialog::State state;
      state.section = worker.Section();
      state.share = estimate.Share(steps);
      state.lines = results_->StoredCount() - lines_before;
      state.elapsed_ms = elapsed.elapsed();
      state.remaining_ms = RemainingMs(state.share, state.elapsed_ms);
      progress.ShowState(state);
      // Skips only the list, as the dialog was updated above. If the last publishing took 150 ms,
      // the next waits until 600 ms after that one began, so it takes about a quarter of the time
      // at most. The starting cost of 0 lets the first tick publish at once.
      if (since_publish.elapsed() < 4 * publish_cost_ms) return;
      since_publish.restart();
      PublishLines();
      publish_cost_ms = since_publish.elapsed();
    });
    tick.start(kRunTickMs);
    worker.Start();
    loop.exec();
    tick.stop();
    progress.hide();
    // Read after the loop has ended, when the worker has finished, and before the block destroys
    // it.
    error = worker.Result();
  }

  // The lines appended before an error or a stop stay.
  PublishLines();
  status_text_->setText(RunEndText(error, results_->StoredCount() - lines_before));
  // closeEvent() refused to close during the run and left this flag. The close is queued so that
  // this method returns first; the error box and the chart update are skipped.
  if (close_after_run_) {
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (error && !error->stopped) ShowRunError(*error);
  // A visible chart moves on to the new run at once; a hidden one is brought up to date by
  // ShowSectionChart() when it is next opened.
  if (section_chart_ != nullptr && section_chart_->isVisible())
    section_chart_->ShowRun(last_run_texts_, last_run_mode_index_, last_run_separator_);
}

QString TForm1::StatusText() const { return status_text_->text(); }

void TForm1::PublishLines() {
  QScrollBar* bar = ListBox2->verticalScrollBar();
  // Must be read before the new rows raise the maximum. A user at the end keeps following the
  // output, and one who scrolled up keeps the place; an empty list counts as being at the end.
  const bool at_end = bar->value() == bar->maximum();
  // Laid out at once, while the view's reserve is free for it.
  results_->PublishAppended([this] { ListBox2->doItemsLayout(); });
  if (at_end) ListBox2->scrollToBottom();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The worker is still using this window's computation and list model, so the close is turned
  // down and Button3Click() repeats it after the run.
  if (run_ != nullptr) {
    run_->Stop();
    close_after_run_ = true;
    event->ignore();
    return;
  }
  // Cleared before the question is asked: if the user then refuses, the end of a later run must
  // not close the window.
  close_after_run_ = false;
  if (may_close_ && !may_close_()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::SetCloseQuestion(std::function<bool()> may_close) { may_close_ = std::move(may_close); }

// Takes effect with the next run, as a run in progress has its own copy in its options. Clearing
// `follows_region_` keeps changeEvent() from overwriting the choice.
void TForm1::UseDecimalSeparator(char separator) {
  decimal_separator_ = separator;
  follows_region_ = false;
}

void TForm1::FollowRegionalDecimalSeparator() {
  decimal_separator_ = furnace::CurrentDecimalSeparator();
  follows_region_ = true;
}

void TForm1::ShowSectionChart(int section) {
  // Created on first use as a child of this window and reused afterwards, so it remembers its
  // section between openings.
  if (section_chart_ == nullptr) section_chart_ = new SectionChartWindow(this);
  // Before any run the window says so.
  if (has_last_run_)
    section_chart_->ShowRun(last_run_texts_, last_run_mode_index_, last_run_separator_, section);
  else
    section_chart_->SelectSection(section);
  furnace::ShowAndBringToFront(section_chart_);
}

void TForm1::ListBox2DblClick(const QModelIndex& index) {
  // A line that yields no section opens nothing.
  if (const auto section = SectionOfReportLine(index.data(Qt::DisplayRole).toString()))
    ShowSectionChart(*section);
}

// Writes the list's lines under a relative name, so the file lands in the process's working
// directory. Success shows no box, and the two failures differ in wording and icon.
void TForm1::Button4Click() {
  const furnace::ExportResult result =
      furnace::ExportResultsFile(results_->Lines(), kResultsFileName);
  switch (result.status) {
    case furnace::ExportResult::Status::Written:
      break;
    case furnace::ExportResult::Status::OpenFailed:
      ShowPlainMessage(QStringLiteral("Ошибка доступа к файлу ") +
                       QString::fromLatin1(kResultsFileName));
      break;
    case furnace::ExportResult::Status::WriteFailed:
      ShowErrorMessage(furnace::IoErrorText(result.error_number));
      break;
  }
}

void TForm1::ShowErrorMessage(const std::string& message) {
  presenter_->ShowMessage(MessageOwner(), furnace::ApplicationTitle(),
                          QString::fromStdString(furnace::ErrorDisplayText(message)),
                          MessagePresenter::Icon::Stop);
}

void TForm1::ShowRunError(const furnace::RunError& error) {
  // A stop asked for by the user is not reported as an error.
  if (error.stopped) return;
  ShowErrorMessage(error.message);
  // The message comes first, then the field it concerns is selected. An error without a field, or
  // constants windows not yet attached, leaves it at the message.
  if (!error.field || Form2 == nullptr || Form3 == nullptr) return;
  // Section 0 marks a global field. With section 7 the field number is read as a SectionField and
  // selected in the other window.
  if (error.field->section == 0)
    Form3->SelectField(static_cast<furnace::GlobalField>(error.field->field));
  else
    Form2->SelectField(error.field->section, static_cast<furnace::SectionField>(error.field->field));
}

void TForm1::ShowPlainMessage(const QString& text) {
  presenter_->ShowMessage(MessageOwner(), furnace::ApplicationTitle(), text,
                          MessagePresenter::Icon::None);
}

QWidget* TForm1::MessageOwner() {
  // A box raised while a constants window is active belongs to that window and appears over it;
  // with no active window of the program this one is the owner.
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? active : this;
}

void TForm1::changeEvent(QEvent* event) {
  // A separator chosen explicitly survives a change of locale; only one that follows the region is
  // looked up again.
  if (event->type() == QEvent::LocaleChange && follows_region_)
    decimal_separator_ = furnace::CurrentDecimalSeparator();
  QWidget::changeEvent(event);
}
