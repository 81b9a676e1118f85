/*
 * Draws the temperature of each point of one section over the steps and lets the user zoom, hide
 * curves, read values and save them. ShowRun stores a run's texts; a change of run or section goes
 * through Recompute, which starts a SectionRecordingTask, or stops the one in progress and lets
 * another follow. When the task ends, RecordingFinished takes its results and ShowRecording
 * rebuilds the chart, the point list and the labels. task_ is set only during a computation.
 * Points count from 1, so point j is element j - 1 of point_shown_.
 */
#include "ui/chart/section_chart_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QFile>
#include <QScatterSeries>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <new>
#include <cmath>

#include "chart/section_chart.h"
#include "chart/section_picture_file.h"
#include "engine/model/section_history_csv.h"
#include "report_file/atomic_file_writer.h"
#include "ui/chart/section_recording_task.h"

using furnace::SectionChart;

namespace {

constexpr int kPointListWidth = 190;

// The picture sizes offered besides the view's own.
const QSize kPictureSizes[] = {QSize(800, 480), QSize(1200, 720), QSize(1920, 1080),
                               QSize(3840, 2160)};

// Compares the texts as typed, not as numbers: "1.5" against "1.50" counts as a change. ShowRun
// uses this to decide whether the run on show becomes the previous one.
bool SameTexts(const furnace::FieldTextTable& a, const furnace::FieldTextTable& b) {
  for (furnace::GlobalField f : furnace::kGlobalFields)
    if (a.GlobalText(f) != b.GlobalText(f)) return false;
  for (int n = 1; n <= furnace::kSectionCount; ++n)
    for (furnace::SectionField f : furnace::kSectionFields)
      if (a.SectionText(n, f) != b.SectionText(n, f)) return false;
  return true;
}

}  // namespace

// Qt::Window makes it a separate window although it has a parent, which still deletes it. The
// signals are connected after the widgets are set up, so the starting values given there set off
// no computation.
SectionChartWindow::SectionChartWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("SectionChartWindow"));
  setWindowTitle(QStringLiteral("Температуры секции"));
  CreateWidgets();
  CreateConnections();
  resize(1000, 640);
  // With no run given yet this only puts the window into its empty state.
  Recompute();
}

// Stops a computation in progress and waits for its thread (task_).
SectionChartWindow::~SectionChartWindow() = default;

void SectionChartWindow::CreateWidgets() {
  section_box_ = new QSpinBox;
  section_box_->setObjectName(QStringLiteral("SectionBox"));
  section_box_->setRange(1, furnace::kSectionCount);
  auto* section_label = new QLabel(QStringLiteral("&Секция:"));
  section_label->setBuddy(section_box_);
  zoom_reset_ = new QPushButton(QStringLiteral("Исходный масштаб"));
  zoom_reset_->setObjectName(QStringLiteral("ZoomReset"));
  zoom_reset_->setToolTip(
      QStringLiteral("Увеличение: выделите область мышью; правая кнопка — шаг назад"));
  save_image_ = new QPushButton(QStringLiteral("Сохранить изображение…"));
  save_image_->setObjectName(QStringLiteral("SaveImage"));
  save_data_ = new QPushButton(QStringLiteral("Сохранить данные…"));
  save_data_->setObjectName(QStringLiteral("SaveData"));

  copy_image_ = new QPushButton(QStringLiteral("Копировать изображение"));
  copy_image_->setObjectName(QStringLiteral("CopyImage"));
  picture_size_ = new QComboBox;
  picture_size_->setObjectName(QStringLiteral("PictureSize"));
  picture_size_->setToolTip(QStringLiteral("Размер сохраняемого и копируемого изображения"));
  // The invalid size stands for the view's own size. PictureSize looks that up when a picture is
  // made, so it follows later resizing.
  picture_size_->addItem(QStringLiteral("как на экране"), QSize());
  for (const QSize& size : kPictureSizes)
    picture_size_->addItem(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()), size);

  auto* top = new QHBoxLayout;
  top->addWidget(section_label);
  top->addWidget(section_box_);
  top->addStretch(1);
  top->addWidget(zoom_reset_);
  top->addWidget(picture_size_);
  top->addWidget(copy_image_);
  top->addWidget(save_image_);
  top->addWidget(save_data_);

  constants_ = new QLabel;
  constants_->setObjectName(QStringLiteral("Constants"));
  constants_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outcome_ = new QLabel;
  outcome_->setObjectName(QStringLiteral("Outcome"));
  outcome_->setWordWrap(true);
  outcome_->setStyleSheet(QStringLiteral("color: #b00000"));

  view_ = new QChartView;
  view_->setObjectName(QStringLiteral("ChartView"));
  view_->setRenderHint(QPainter::Antialiasing);
  // Drag a rectangle to zoom in; the right button goes back one zoom.
  view_->setRubberBand(QChartView::RectangleRubberBand);
  points_ = new QListWidget;
  points_->setObjectName(QStringLiteral("PointList"));
  points_->setFixedWidth(kPointListWidth);
  points_->setToolTip(QStringLiteral("Показать или скрыть кривую точки"));

  // The list is the chart's one legend; under it the layers and the step
  // cursor's readout.
  show_all_ = new QPushButton(QStringLiteral("Показать все"));
  show_all_->setObjectName(QStringLiteral("ShowAllPoints"));
  hide_all_ = new QPushButton(QStringLiteral("Скрыть все"));
  hide_all_->setObjectName(QStringLiteral("HideAllPoints"));
  set_temperature_box_ = new QCheckBox(QStringLiteral("T zad (пунктир)"));
  set_temperature_box_->setObjectName(QStringLiteral("SetTemperatureShown"));
  set_temperature_box_->setChecked(true);
  events_box_ = new QCheckBox(QStringLiteral("включения (красные штрихи)"));
  events_box_->setObjectName(QStringLiteral("EventsShown"));
  events_box_->setChecked(true);
  previous_box_ = new QCheckBox(QStringLiteral("прошлый расчёт пунктиром"));
  previous_box_->setObjectName(QStringLiteral("PreviousRunShown"));
  previous_box_->setToolTip(
      QStringLiteral("Кривые этой секции из расчёта, показанного в окне перед этим"));
  colour_note_ = new QLabel;
  colour_note_->setObjectName(QStringLiteral("ColourNote"));
  colour_note_->setWordWrap(true);
  readout_ = new QPlainTextEdit;
  readout_->setObjectName(QStringLiteral("CursorReadout"));
  readout_->setReadOnly(true);
  readout_->setLineWrapMode(QPlainTextEdit::NoWrap);
  readout_->setPlaceholderText(QStringLiteral("Наведите мышь на график: значения всех точек "
                                              "на шаге под курсором (стрелки — шаг ±1)"));
  auto* side = new QVBoxLayout;
  auto* all = new QHBoxLayout;
  all->addWidget(show_all_);
  all->addWidget(hide_all_);
  side->addLayout(all);
  side->addWidget(points_, 2);
  side->addWidget(colour_note_);
  side->addWidget(set_temperature_box_);
  side->addWidget(events_box_);
  side->addWidget(previous_box_);
  side->addWidget(readout_, 3);
  // The readout and the list get the same width, 190 + 80 = 270 pixels, so they line up in the
  // column.
  readout_->setFixedWidth(kPointListWidth + 80);
  points_->setFixedWidth(kPointListWidth + 80);
  progress_ = new QLabel;
  progress_->setObjectName(QStringLiteral("Progress"));
  stop_ = new QPushButton(QStringLiteral("Прервать"));
  stop_->setObjectName(QStringLiteral("StopRecording"));
  auto* progress_row = new QHBoxLayout;
  progress_row->addWidget(progress_, 1);
  progress_row->addWidget(stop_);
  // The progress row is shown by StartRecording and hidden again by RecordingFinished.
  progress_->hide();
  stop_->hide();
  progress_tick_ = new QTimer(this);
  progress_tick_->setInterval(100);

  auto* middle = new QHBoxLayout;
  middle->addWidget(view_, 1);
  middle->addLayout(side);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(constants_);
  layout->addWidget(outcome_);
  layout->addLayout(progress_row);
  layout->addLayout(middle, 1);
}

void SectionChartWindow::CreateConnections() {
  connect(section_box_, &QSpinBox::valueChanged, this, &SectionChartWindow::SelectSection);
  connect(zoom_reset_, &QPushButton::clicked, this, &SectionChartWindow::ZoomResetClick);
  connect(save_image_, &QPushButton::clicked, this, &SectionChartWindow::SaveImageClick);
  connect(save_data_, &QPushButton::clicked, this, &SectionChartWindow::SaveDataClick);
  // Also fires when code changes an item, so the places that do so block the list's signals first.
  connect(points_, &QListWidget::itemChanged, this, &SectionChartWindow::PointToggled);
  connect(copy_image_, &QPushButton::clicked, this, &SectionChartWindow::CopyImageClick);
  connect(show_all_, &QPushButton::clicked, this, [this] { ShowAllPoints(true); });
  connect(hide_all_, &QPushButton::clicked, this, [this] { ShowAllPoints(false); });
  // The two layer boxes change only the chart on show; ShowRecording reads them again for each new
  // chart. The set temperature line can be missing, hence the second test.
  connect(set_temperature_box_, &QCheckBox::toggled, this, [this](bool shown) {
    if (chart_ && chart_->SetTemperatureLine()) chart_->SetTemperatureLine()->setVisible(shown);
  });
  connect(events_box_, &QCheckBox::toggled, this, [this](bool shown) {
    if (chart_) chart_->EventMarkers()->setVisible(shown);
  });
  connect(previous_box_, &QCheckBox::toggled, this, &SectionChartWindow::RecomputePrevious);
  // A graphics view receives mouse events through its viewport but key presses itself, so the
  // filter sits on both. Without tracking, moves would arrive only while a button is held.
  view_->viewport()->installEventFilter(this);
  view_->viewport()->setMouseTracking(true);
  view_->installEventFilter(this);
  connect(stop_, &QPushButton::clicked, this, &SectionChartWindow::StopClick);
  connect(progress_tick_, &QTimer::timeout, this, &SectionChartWindow::ShowProgress);
}

void SectionChartWindow::ShowRun(const furnace::FieldTextTable& texts, std::int32_t mode_index,
                                 char decimal_separator, int section) {
  // The run on show becomes the previous one only if the new run differs in a text, the mode or
  // the separator. Showing the same run again keeps the older comparison: after runs A, B, B the
  // previous one is still A.
  if (texts_ && (!SameTexts(*texts_, texts) || mode_index_ != mode_index ||
                 decimal_separator_ != decimal_separator)) {
    previous_texts_ = texts_;
    previous_mode_index_ = mode_index_;
    previous_separator_ = decimal_separator_;
  }
  texts_ = texts;
  mode_index_ = mode_index;
  decimal_separator_ = decimal_separator;
  // Section 0 keeps the one already chosen. This recomputes even when the section stays the same,
  // since the texts may be new.
  SelectSection(section == 0 ? Section() : section);
}

void SectionChartWindow::SelectSection(int section) {
  // 50 becomes 42, and 0 becomes 1.
  section = std::clamp(section, 1, furnace::kSectionCount);
  if (section_box_->value() != section) {
    // The box's own signal comes back here; compute once.
    const QSignalBlocker quiet(section_box_);
    section_box_->setValue(section);
  }
  Recompute();
}

int SectionChartWindow::Section() const { return section_box_->value(); }

// Null until the first result and again after a stopped computation. The pointer leads into the
// window's own member, which the next result overwrites.
const furnace::SectionRecording* SectionChartWindow::Recording() const {
  return recording_ ? &*recording_ : nullptr;
}

void SectionChartWindow::Recompute() {
  if (!texts_) return ShowRecording();
  if (task_ != nullptr) {
    // The one in progress is no longer wanted: the next starts when it ends.
    task_->Stop();
    // One flag is enough for several requests. If the user goes from section 2 to 3, 4 and 5 while
    // the task for 2 is still ending, a single task follows, and StartRecording reads Section()
    // only then and gets 5.
    recompute_after_task_ = true;
    return;
  }
  StartRecording();
}

// Starts the task for the present run and section; needs texts_ set and no task in progress. The
// past run goes along only when its box is ticked and there is one.
void SectionChartWindow::StartRecording() {
  stopped_ = false;
  std::optional<SectionRecordingTask::PastRun> previous;
  if (previous_box_->isChecked() && previous_texts_)
    previous = SectionRecordingTask::PastRun{*previous_texts_, previous_mode_index_, previous_separator_};
  task_ = std::make_unique<SectionRecordingTask>(
      SectionRecordingTask::PastRun{*texts_, mode_index_, decimal_separator_}, Section(), previous);
  // Connected before Start(), so the end of a short computation can't be missed.
  connect(task_.get(), &SectionRecordingTask::Finished, this, &SectionChartWindow::RecordingFinished);
  // During the computation Section() may already name the new section while recording_ still holds
  // the old one; saving now would suggest a file name that does not fit the data. ShowRecording
  // enables the buttons again.
  save_image_->setEnabled(false);
  save_data_->setEnabled(false);
  copy_image_->setEnabled(false);
  stop_->setEnabled(true);
  // The first computation of the window: no word of a missing run meanwhile.
  if (!recording_) outcome_->hide();
  ShowProgress();
  progress_->show();
  stop_->show();
  progress_tick_->start();
  task_->Start();
}

// Only asks for the stop; task_ stays until Finished arrives. What is shown then depends on
// whether the task has a result, not on this click.
void SectionChartWindow::StopClick() {
  if (task_ == nullptr) return;
  task_->Stop();
  stop_->setEnabled(false);
}

void SectionChartWindow::closeEvent(QCloseEvent* event) {
  // No computation follows the one in progress either.
  recompute_after_task_ = false;
  StopClick();
  QWidget::closeEvent(event);
}

void SectionChartWindow::ShowProgress() {
  if (task_ == nullptr) return;
  // Cut to whole percent and held below 100: a share of 0.378 shows 37 %, and 1.0 shows 99 % until
  // RecordingFinished hides the row.
  progress_->setText(QStringLiteral("Расчёт секции %1: %2 %")
                         .arg(task_->Section())
                         .arg(std::min(static_cast<int>(task_->Share() * 100.0), 99)));
}

void SectionChartWindow::RecordingFinished() {
  progress_tick_->stop();
  // Deleted once its own signal has been handled.
  SectionRecordingTask* const done = task_.release();
  done->deleteLater();
  // A newer request is waiting: this result is dropped unseen, and the progress row stays up for
  // the next task.
  if (recompute_after_task_) {
    recompute_after_task_ = false;
    StartRecording();
    return;
  }
  progress_->hide();
  stop_->hide();
  // Taken before ShowRecording, which hands it to the new chart.
  previous_recording_ = done->PreviousResult();
  if (done->Result()) {
    recording_ = done->Result();
  } else {
    // Stopped: nothing of this section to show.
    stopped_ = true;
    recording_.reset();
    chart_.reset();
    // setChart gives the replaced chart back to its caller, so the window has to delete it. An
    // empty chart takes its place, so view_->chart() stays usable.
    QChart* const old = view_->chart();
    view_->setChart(new QChart);
    delete old;
  }
  ShowRecording();
}

// Keeps events running while it waits, because the task's end is handled by a slot of this window.
// If a waiting request starts another task, it waits for that one too. Returns false when a task
// is still in progress at the timeout.
bool SectionChartWindow::WaitForRecording(int timeout_ms) {
  QElapsedTimer waited;
  waited.start();
  while (task_ != nullptr && waited.elapsed() < timeout_ms) {
    QEventLoop loop;
    // Queued, so the loop ends only after RecordingFinished has had the signal and changed task_.
    connect(task_.get(), &SectionRecordingTask::Finished, &loop, &QEventLoop::quit,
            Qt::QueuedConnection);
    // Wakes the loop after 100 ms at the latest to look at the timeout again, which can therefore
    // be overrun by about that much.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return task_ == nullptr;
}

// Brings the whole window in line with recording_. It starts from scratch each time: all points
// are ticked and the step cursor is gone, while the layer boxes keep their state and are applied
// to the new chart.
void SectionChartWindow::ShowRecording() {
  const bool shown = recording_.has_value();
  zoom_reset_->setEnabled(shown);
  save_image_->setEnabled(shown);
  save_data_->setEnabled(shown);
  copy_image_->setEnabled(shown);
  previous_box_->setEnabled(previous_texts_.has_value());
  points_->clear();
  point_shown_.clear();
  cursor_step_ = 0;
  readout_->clear();
  colour_note_->clear();
  if (!shown) {
    // stopped_ is set only after a task has run, so texts_ has a value here. In the other case
    // texts_ may be empty and must not be read.
    if (stopped_) {
      constants_->setText(furnace::SectionConstantsText(*texts_, Section()));
      outcome_->setText(QStringLiteral("Расчёт секции %1 прерван.").arg(Section()));
    } else {
      constants_->setText(QString());
      outcome_->setText(QStringLiteral("Расчёта ещё не было: нажмите «считать» в главном окне."));
    }
    outcome_->setVisible(true);
    return;
  }

  // The view takes over the QChart, while chart_ keeps the object that works on its series. The
  // view returns the old QChart, which is deleted last, once chart_ has let go of the object
  // belonging to it.
  auto chart = std::make_unique<SectionChart>(*recording_, decimal_separator_);
  QChart* const old = view_->chart();
  view_->setChart(chart->TakeChart());
  chart_ = std::move(chart);
  delete old;

  constants_->setText(furnace::SectionConstantsText(*texts_, recording_->section));
  outcome_->setText(furnace::SectionOutcomeText(*recording_));
  outcome_->setVisible(!outcome_->text().isEmpty());

  // Filling in an item emits itemChanged, which would call PointToggled for half-made entries
  // while point_shown_ is still empty.
  const QSignalBlocker quiet(points_);
  const QList<QLineSeries*>& curves = chart_->PointCurves();
  for (int j = 1; j <= static_cast<int>(curves.size()); ++j) {
    auto* item = new QListWidgetItem(chart_->PointName(j), points_);
    QPixmap swatch(12, 12);
    swatch.fill(chart_->PointColor(j));
    item->setIcon(swatch);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    // PointToggled finds the point by this number, which counts from 1.
    item->setData(Qt::UserRole, j);
  }
  point_shown_.assign(curves.size(), true);
  ConnectTooltips();
  if (chart_->SetTemperatureLine()) chart_->SetTemperatureLine()->setVisible(set_temperature_box_->isChecked());
  chart_->EventMarkers()->setVisible(events_box_->isChecked());
  const furnace::SectionHistory& history = recording_->history;
  // The note appears only when there are more points than palette colours and at least one step is
  // complete. The first and last point give the two ends of the colour scale.
  if (history.PointCount() > furnace::kPaletteColours && history.StepsCompleted() > 0) {
    auto place = [this](double x) {
      return QString::number(x, 'g', 6).replace(QLatin1Char('.'), QLatin1Char(decimal_separator_));
    };
    colour_note_->setText(QStringLiteral("Цвет — по месту точки: от фиолетового (x = %1) "
                                         "до оранжевого (x = %2)")
                              .arg(place(history.Position(1)), place(history.Position(history.PointCount()))));
  }
  colour_note_->setVisible(!colour_note_->text().isEmpty());
  // Each curve through the smallest and largest value of the steps on each
  // pixel, whatever the zoom.
  connect(chart_->StepAxis(), &QValueAxis::rangeChanged, this, &SectionChartWindow::FollowSteps);
  connect(view_->chart(), &QChart::plotAreaChanged, this, &SectionChartWindow::FollowSteps);
  // The new chart may already have its range and size, in which case neither signal comes; the
  // first drawing is therefore asked for here.
  FollowSteps();
  chart_->SetPreviousRun(previous_box_->isChecked() && previous_recording_ ? &*previous_recording_
                                                                           : nullptr);
}

void SectionChartWindow::FollowSteps() {
  if (!chart_) return;
  // The width is cut to whole pixels, 731.8 to 731. Before the chart is laid out it can be 0, and
  // the max below then still passes one pixel.
  const int pixels = static_cast<int>(view_->chart()->plotArea().width());
  chart_->ShowSteps(chart_->StepAxis()->min(), chart_->StepAxis()->max(), std::max(pixels, 1));
}

// Matches the past run's curves to the box. Unticked or without a past run, they are removed. A
// past result for this section is used at once; otherwise the section is computed again, this time
// together with the past run.
void SectionChartWindow::RecomputePrevious() {
  if (!chart_) return;
  if (!previous_box_->isChecked() || !previous_texts_) {
    chart_->SetPreviousRun(nullptr);
    return;
  }
  // Computed with the section, on the computation's thread.
  if (previous_recording_ && previous_recording_->section == Section())
    chart_->SetPreviousRun(&*previous_recording_);
  else
    Recompute();
}

const furnace::SectionRecording* SectionChartWindow::PreviousRecording() const {
  return previous_recording_ ? &*previous_recording_ : nullptr;
}

void SectionChartWindow::ShowAllPoints(bool shown) {
  if (!chart_) return;
  // One refresh of the markers at the end, not one per point.
  const QSignalBlocker quiet(points_);
  for (int j = 1; j <= static_cast<int>(point_shown_.size()); ++j) {
    point_shown_[j - 1] = shown;
    chart_->PointCurves()[j - 1]->setVisible(shown);
    if (QListWidgetItem* item = points_->item(j - 1))
      item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  RefreshEventMarkers();
  // Writes the readout again, because its lines mark the hidden points. Step 0 means there is no
  // cursor and nothing to rewrite.
  if (cursor_step_ > 0) SetCursorStep(cursor_step_);
}

// Moves the cursor line and lists the value of every point at step t. t is held to the completed
// steps: with 300 of them, 450 becomes 300 and -5 becomes 0. Step 0 stands for no cursor and
// empties the readout.
void SectionChartWindow::SetCursorStep(int t) {
  if (!chart_ || !recording_) return;
  const furnace::SectionHistory& history = recording_->history;
  t = history.StepsCompleted() == 0 ? 0 : std::clamp(t, 0, history.StepsCompleted());
  cursor_step_ = t;
  chart_->SetCursorStep(t);
  if (t == 0) {
    readout_->clear();
    return;
  }
  // Replaces the decimal point with the run's own separator, so 6.25 reads 6,25 when that is a
  // comma.
  auto number = [this](double v) {
    QString text = QString::fromStdString(furnace::CsvNumber(v));
    return text.replace(QLatin1Char('.'), QLatin1Char(decimal_separator_));
  };
  QStringList lines;
  lines << QStringLiteral("шаг %1, время %2").arg(t).arg(number(history.StepTime(t)));
  // "5 (x = 6,25): 0,2045…"; a hidden point's line ends with "(скрыта)".
  for (int j = 1; j <= history.PointCount(); ++j)
    lines << QStringLiteral("%1: %2%3")
                 .arg(chart_->PointName(j).mid(6), number(history.Value(j, t)))
                 .arg(point_shown_[j - 1] ? QString() : QStringLiteral(" (скрыта)"));
  // The events drawn at this step: recorded in step t + 1, their SwitchTime
  // the time of step t.
  QStringList events;
  // An event recorded in step 8 is listed when the cursor stands on step 7. Events of hidden
  // points are listed too.
  for (const furnace::SwitchEvent& e : history.Events())
    if (e.step - 1 == t)
      events << QStringLiteral("  точка %1 (шаг записи %2, время %3)")
                    .arg(e.point)
                    .arg(e.step)
                    .arg(number(e.switch_time));
  lines << (events.isEmpty() ? QStringLiteral("включений на этом шаге нет")
                             : QStringLiteral("включения на этом шаге: %1").arg(events.size()));
  lines << events;
  readout_->setPlainText(lines.join(QLatin1Char('\n')));
}

// Mouse moves are only watched and still reach the view, which needs them for hovering and
// zooming. The two arrow keys end here, so the view does not scroll with them.
bool SectionChartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (chart_ && recording_ && watched == view_->viewport() && event->type() == QEvent::MouseMove) {
    const auto* move = static_cast<QMouseEvent*>(event);
    // With a button held the user is drawing a zoom rectangle, and the cursor stays where it was.
    if (move->buttons() == Qt::NoButton) {
      QChart* chart = view_->chart();
      // Goes from viewport to scene to chart coordinates. mapToValue below then gives the position
      // on the axes, and its x is rounded to the nearest step: 12.6 gives step 13.
      const QPointF at = chart->mapFromScene(view_->mapToScene(move->position().toPoint()));
      if (chart->plotArea().contains(at)) {
        const QPointF value = chart->mapToValue(at, chart_->CursorLine());
        SetCursorStep(static_cast<int>(std::lround(value.x())));
      }
    }
  } else if (chart_ && watched == view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      // Left on step 1 stays there, and with no cursor yet (0) either key gives step 1.
      // SetCursorStep keeps the upper end.
      SetCursorStep(std::max(cursor_step_ + (key == Qt::Key_Left ? -1 : 1), 1));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SectionChartWindow::PointToggled(QListWidgetItem* item) {
  ShowPoint(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

// Shows or hides one curve, whether the list or another caller asks, and keeps point_shown_, the
// tick and the event markers in agreement. Without a chart, or with a number outside the points,
// nothing happens.
void SectionChartWindow::ShowPoint(int j, bool shown) {
  if (!chart_ || j < 1 || j > static_cast<int>(point_shown_.size())) return;
  point_shown_[j - 1] = shown;
  QLineSeries* curve = chart_->PointCurves()[j - 1];
  curve->setVisible(shown);
  if (QListWidgetItem* item = points_->item(j - 1)) {
    // Setting the tick would otherwise emit itemChanged and lead back here through PointToggled.
    const QSignalBlocker quiet(points_);
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  RefreshEventMarkers();
}

// The markers of the events of the points on show.
void SectionChartWindow::RefreshEventMarkers() {
  // Needs chart_ and recording_. Both callers return early without a chart, and a chart exists
  // only together with a recording.
  QList<QPointF> markers;
  for (const furnace::SwitchEvent& e : recording_->history.Events())
    if (point_shown_[e.point - 1]) markers.append(furnace::EventMarkerPosition(recording_->history, e));
  // Swaps all markers in one go, with one signal instead of one for each marker.
  chart_->EventMarkers()->replace(markers);
}

// The handlers keep a reference into recording_ and hang on the series of the present chart.
// RecordingFinished therefore has to remove the chart whenever it empties recording_; a new result
// is assigned in the same place, so the reference holds.
void SectionChartWindow::ConnectTooltips() {
  const furnace::SectionHistory& history = recording_->history;
  auto number = [this](double v) {
    QString text = QString::fromStdString(furnace::CsvNumber(v));
    return text.replace(QLatin1Char('.'), QLatin1Char(decimal_separator_));
  };
  const QList<QLineSeries*>& curves = chart_->PointCurves();
  for (int j = 1; j <= static_cast<int>(curves.size()); ++j) {
    connect(curves[j - 1], &QLineSeries::hovered, this,
            [this, j, number, &history](const QPointF& at, bool entered) {
              if (!entered || history.StepsCompleted() == 0) return QToolTip::hideText();
              // The mouse can be between two steps, so the nearest one is taken and held to the
              // completed steps: x = 0.3 rounds to 0 and gives step 1.
              const int t = std::clamp(static_cast<int>(std::lround(at.x())), 1,
                                       history.StepsCompleted());
              QToolTip::showText(QCursor::pos(),
                                 QStringLiteral("%1\nшаг %2, время %3\n%4")
                                     .arg(chart_->PointName(j))
                                     .arg(t)
                                     .arg(number(history.StepTime(t)), number(history.Value(j, t))),
                                 view_);
            });
  }
  connect(chart_->EventMarkers(), &QScatterSeries::hovered, this,
          [this, number, &history](const QPointF& at, bool entered) {
            if (!entered) return QToolTip::hideText();
            // The events whose markers lie under the cursor: the nearest
            // marker's step, and every shown point with that value there.
            const int before = static_cast<int>(std::lround(at.x()));
            // Works in two passes: first the smallest distance in value, then the events at
            // exactly that distance. With markers 0.3 and 0.1 away only the second is named, while
            // points of equal value are named together. If no event matches, it stays infinite, no
            // line is added and no tip appears.
            double nearest = INFINITY;
            for (const furnace::SwitchEvent& e : history.Events())
              if (e.step - 1 == before && point_shown_[e.point - 1])
                nearest = std::min(nearest, std::abs(history.Value(e.point, before) - at.y()));
            QStringList lines;
            for (const furnace::SwitchEvent& e : history.Events())
              if (e.step - 1 == before && point_shown_[e.point - 1] &&
                  std::abs(history.Value(e.point, before) - at.y()) == nearest)
                lines << QStringLiteral("включение: точка %1, записано на шаге %2, время %3")
                             .arg(e.point)
                             .arg(e.step)
                             .arg(number(e.switch_time));
            if (!lines.isEmpty()) QToolTip::showText(QCursor::pos(), lines.join('\n'), view_);
          });
}

void SectionChartWindow::ZoomResetClick() {
  if (view_->chart() != nullptr) view_->chart()->zoomReset();
}

// Needs a recording. A chart title is read as rich text, so the texts are escaped and a less-than
// sign typed into a field shows as itself; only the line break before the outcome acts as a tag.
QString SectionChartWindow::PictureTitle() const {
  QString title = furnace::SectionConstantsText(*texts_, recording_->section).toHtmlEscaped();
  const QString outcome = furnace::SectionOutcomeText(*recording_);
  if (!outcome.isEmpty()) title += QStringLiteral("<br>") + outcome.toHtmlEscaped();
  return title;
}

// Returns nothing on success, otherwise the reason as text for the user. The whole history is
// written, so hidden points and the zoom make no difference.
std::optional<QString> SectionChartWindow::SaveDataFile(const QString& path) const {
  if (!recording_) return QStringLiteral("нет расчёта");
  const std::string csv = furnace::SectionHistoryCsv(recording_->history);
  const furnace::FileWriteResult written =
      furnace::WriteFileAtomically(QFile::encodeName(path).toStdString(), csv);
  if (!written.ok()) return QString::fromStdString(furnace::FileWriteFailureReason(written));
  return std::nullopt;
}

// While a picture is drawn: the section and its constants as the chart's
// title, laid out at once (a title set just before drawing at the view's own
// size would otherwise not yet have its room), and no step cursor. The chart
// on screen has no title: the label above it says the same.
SectionChartWindow::PictureLayout::PictureLayout(const SectionChartWindow& window)
    : window_(window) {
  QChart* chart = window_.view_->chart();
  chart->setTitle(window_.PictureTitle());
  if (window_.chart_) window_.chart_->CursorLine()->setVisible(false);
  if (chart->layout() != nullptr) {
    chart->layout()->invalidate();
    chart->layout()->activate();
  }
}

// Runs on each way out of the function that made the object, so the chart on screen gets its usual
// look back even after a failed save.
SectionChartWindow::PictureLayout::~PictureLayout() {
  QChart* chart = window_.view_->chart();
  chart->setTitle(QString());
  if (window_.chart_) window_.chart_->CursorLine()->setVisible(true);
  if (chart->layout() != nullptr) chart->layout()->invalidate();
}

QSize SectionChartWindow::PictureSize() const {
  const QSize chosen = picture_size_->currentData().toSize();
  return chosen.isValid() ? chosen : view_->size();
}

std::optional<QString> SectionChartWindow::SavePictureFile(const QString& path) const {
  if (!recording_) return QStringLiteral("нет расчёта");
  // Lives until the return expression has been evaluated, so the picture is written before the
  // title is taken off again.
  const PictureLayout layout(*this);
  return furnace::SaveChartPicture(*view_, path, PictureSize(), PictureTitle());
}

QImage SectionChartWindow::PictureImage() const {
  if (!recording_) return {};
  // The size on screen is noted before the view is resized, so that it can be put back after the
  // drawing.
  const QSize size = PictureSize(), shown = view_->size();
  const PictureLayout layout(*this);
  // The view itself is resized and lays the chart out for the picture's size, so a 3840 × 2160
  // picture is drawn at that size and not enlarged from the screen.
  view_->resize(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // The pixels of a new QImage are undefined until they are filled.
  image.fill(Qt::white);
  {
    // The inner braces end the painter before the image is returned.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // QGraphicsView has a render() of its own, which draws the scene and hides the one of QWidget;
    // the cast reaches the latter, which draws the widget as it looks.
    static_cast<QWidget*>(view_)->render(&painter, QPoint(), QRegion(0, 0, size.width(), size.height()));
  }
  view_->resize(shown);
  return image;
}

void SectionChartWindow::CopyImageClick() {
  // Without a recording the clipboard keeps what it holds.
  if (recording_) QApplication::clipboard()->setImage(PictureImage());
}

void SectionChartWindow::SaveImageClick() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Сохранить изображение"),
      QStringLiteral("section-%1.png").arg(Section()),
      QStringLiteral("PNG (*.png);;SVG (*.svg)"), &filter);
  if (path.isEmpty()) return;
  // A name without either suffix gets that of the chosen filter: "plot" with SVG becomes
  // "plot.svg", and "plot.jpg" with PNG becomes "plot.jpg.png". "plot.SVG" stays as it is.
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
      !path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
    path += filter.startsWith(QStringLiteral("SVG")) ? QStringLiteral(".svg") : QStringLiteral(".png");
  if (const auto failure = SavePictureFile(path))
    ShowFailure(QStringLiteral("Изображение не сохранено: ") + path, *failure);
}

void SectionChartWindow::SaveDataClick() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить данные"),
                                              QStringLiteral("section-%1.csv").arg(Section()),
                                              QStringLiteral("CSV (*.csv)"));
  // The path is empty when the dialog was cancelled.
  if (path.isEmpty()) return;
  if (const auto failure = SaveDataFile(path))
    ShowFailure(QStringLiteral("Данные не сохранены: ") + path, *failure);
}

// The box is modal, so this returns only after the user has closed it.
void SectionChartWindow::ShowFailure(const QString& what, const QString& why) {
  QMessageBox::critical(this, windowTitle(), what + QStringLiteral("\n") + why);
}
