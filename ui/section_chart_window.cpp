/*
 * Recomputes one section from a stored copy of a run's texts and draws it, with a check list,
 * legend and tooltips tied to the curves. ShowRun and the section box both lead through
 * SelectSection to Recompute, which replaces recording_, and then to ShowRecording, which rebuilds
 * the chart, the list and the hover handlers from it. List and legend clicks on a point's curve
 * meet in ShowPoint, which keeps curve, legend entry, check box and event markers in step. Point
 * numbers start at 1, while point_shown_, the curve list and the list rows start at 0.
 */
#include "ui/section_chart_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFileDialog>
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
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <cmath>

#include "chart/section_chart.h"
#include "chart/section_picture_file.h"
#include "engine/model/section_history_csv.h"
#include "report_file/atomic_file_writer.h"

using furnace::SectionChart;

namespace {

constexpr int kPointListWidth = 190;

}  // namespace

// The widgets must exist before they are connected. The closing Recompute finds no texts yet, so
// it computes nothing and just puts up the notice that there has been no run.
SectionChartWindow::SectionChartWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("SectionChartWindow"));
  setWindowTitle(QStringLiteral("Температуры секции"));
  CreateWidgets();
  CreateConnections();
  resize(1000, 640);
  Recompute();
}

// Defined here, where SectionChart is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SectionChartWindow::~SectionChartWindow() = default;

// The widgets are created without a parent; installing the outer layout on this window makes them
// its children, and so it deletes them.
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

  auto* top = new QHBoxLayout;
  top->addWidget(section_label);
  top->addWidget(section_box_);
  top->addStretch(1);
  top->addWidget(zoom_reset_);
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

  auto* middle = new QHBoxLayout;
  middle->addWidget(view_, 1);
  middle->addWidget(points_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(constants_);
  layout->addWidget(outcome_);
  layout->addLayout(middle, 1);
}

// Connected once for the life of the window. Connections to curves and legend entries are made
// anew in ConnectTooltips, because those objects are replaced with each chart.
void SectionChartWindow::CreateConnections() {
  connect(section_box_, &QSpinBox::valueChanged, this, &SectionChartWindow::SelectSection);
  connect(zoom_reset_, &QPushButton::clicked, this, &SectionChartWindow::ZoomResetClick);
  connect(save_image_, &QPushButton::clicked, this, &SectionChartWindow::SaveImageClick);
  connect(save_data_, &QPushButton::clicked, this, &SectionChartWindow::SaveDataClick);
  connect(points_, &QListWidget::itemChanged, this, &SectionChartWindow::PointToggled);
}

// Keeps its own copy of the texts, so later section changes are still computed from what this run
// read. All three values must be stored before SelectSection, which computes at once.
void SectionChartWindow::ShowRun(const furnace::FieldTextTable& texts, std::int32_t mode_index,
                                 char decimal_separator, int section) {
  texts_ = texts;
  mode_index_ = mode_index;
  decimal_separator_ = decimal_separator;
  SelectSection(section == 0 ? Section() : section);
}

// Recomputes even when the section is unchanged; ShowRun relies on that, since the texts behind
// the same section number may be new.
void SectionChartWindow::SelectSection(int section) {
  section = std::clamp(section, 1, furnace::kSectionCount);
  if (section_box_->value() != section) {
    // The box's own signal comes back here; compute once.
    const QSignalBlocker quiet(section_box_);
    section_box_->setValue(section);
  }
  Recompute();
}

int SectionChartWindow::Section() const { return section_box_->value(); }

// The pointer leads into recording_, whose contents the next Recompute replaces, so callers should
// not keep it across a change of run or section.
const furnace::SectionRecording* SectionChartWindow::Recording() const {
  return recording_ ? &*recording_ : nullptr;
}

// Runs in the calling thread and returns when the section is done, hence the wait cursor. Without
// texts it goes straight to the display.
void SectionChartWindow::Recompute() {
  if (texts_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    furnace::RunOptions options;
    options.decimal_separator = decimal_separator_;
    try {
      recording_ = furnace::RecordSection(*texts_, Section(), mode_index_, options);
    } catch (const std::bad_alloc&) {
      // A section too large to hold in memory: said as a run error would be.
      recording_.emplace();
      // The fresh recording knows nothing of the selection, and ShowRecording looks up the
      // constants by this number.
      recording_->section = Section();
      recording_->reached = true;
      recording_->error = furnace::RunError{"Out of memory"};
    }
    QApplication::restoreOverrideCursor();
  }
  ShowRecording();
}

// Rebuilds everything that depends on recording_. The list and point_shown_ are emptied first, so
// ShowPoint rejects every point number until the new ones are in place.
void SectionChartWindow::ShowRecording() {
  const bool shown = recording_.has_value();
  zoom_reset_->setEnabled(shown);
  save_image_->setEnabled(shown);
  save_data_->setEnabled(shown);
  points_->clear();
  point_shown_.clear();
  if (!shown) {
    constants_->setText(QString());
    outcome_->setText(QStringLiteral("Расчёта ещё не было: нажмите «считать» в главном окне."));
    return;
  }

  auto chart = std::make_unique<SectionChart>(*recording_, decimal_separator_);
  // The view takes ownership of the new chart and releases the old one to the caller, so the old
  // chart is deleted here, after it has been replaced. Its series go with it, and with them their
  // hover connections.
  QChart* const old = view_->chart();
  view_->setChart(chart->TakeChart());
  chart_ = std::move(chart);
  delete old;

  constants_->setText(furnace::SectionConstantsText(*texts_, recording_->section));
  outcome_->setText(furnace::SectionOutcomeText(*recording_));
  // An empty outcome hides the label so that it takes no room in the layout.
  outcome_->setVisible(!outcome_->text().isEmpty());

  // The items are already in the list when their check state is set, which would otherwise emit
  // itemChanged and call PointToggled for half-built rows.
  const QSignalBlocker quiet(points_);
  const QList<QLineSeries*>& curves = chart_->PointCurves();
  for (int j = 1; j <= static_cast<int>(curves.size()); ++j) {
    auto* item = new QListWidgetItem(chart_->PointName(j), points_);
    QPixmap swatch(12, 12);
    swatch.fill(curves[j - 1]->pen().color());
    item->setIcon(swatch);
    // Leaving out the selectable flag makes a row a plain check box.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    // The point's number travels with the item, and PointToggled reads it back from there.
    item->setData(Qt::UserRole, j);
  }
  point_shown_.assign(curves.size(), true);
  ConnectTooltips();
}

void SectionChartWindow::PointToggled(QListWidgetItem* item) {
  ShowPoint(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

// Does nothing before the first chart or for a number outside 1 to the number of curves. It may be
// entered from the list or the legend, so it sets both sides whichever one was clicked.
void SectionChartWindow::ShowPoint(int j, bool shown) {
  if (!chart_ || j < 1 || j > static_cast<int>(point_shown_.size())) return;
  point_shown_[j - 1] = shown;
  QLineSeries* curve = chart_->PointCurves()[j - 1];
  curve->setVisible(shown);
  // A hidden series takes its legend entry along; keep the entry, greyed.
  for (QLegendMarker* marker : view_->chart()->legend()->markers(curve)) {
    // Points numbered above kMaxLegendPoints have their entries kept out of the legend, so showing
    // such a curve again must not bring its entry in.
    marker->setVisible(j <= furnace::kMaxLegendPoints ||
                       chart_->PointCurves().size() <= furnace::kMaxLegendPoints);
    marker->setLabelBrush(shown ? QBrush(Qt::black) : QBrush(Qt::gray));
  }
  if (QListWidgetItem* item = points_->item(j - 1)) {
    // Without the blocker a legend click would come back through itemChanged and PointToggled into
    // this method a second time.
    const QSignalBlocker quiet(points_);
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  RefreshEventMarkers();
}

// The markers of the events of the points on show.
void SectionChartWindow::RefreshEventMarkers() {
  // Builds the whole marker list again from the recorded events instead of removing single
  // markers, so the result depends only on the current point_shown_.
  QList<QPointF> markers;
  for (const furnace::SwitchEvent& e : recording_->history.Events())
    if (point_shown_[e.point - 1]) markers.append(furnace::EventMarkerPosition(recording_->history, e));
  chart_->EventMarkers()->replace(markers);
}

// Must run after the new chart is in the view and chart_ is set, once per chart. The handlers
// refer to the history inside recording_ and are dropped when the series they are connected to are
// deleted.
void SectionChartWindow::ConnectTooltips() {
  const furnace::SectionHistory& history = recording_->history;
  // Uses the number format of the CSV export, with the point replaced by the run's decimal
  // separator, so a tooltip and a saved file agree on the digits.
  auto number = [this](double v) {
    QString text = QString::fromStdString(furnace::CsvNumber(v));
    return text.replace(QLatin1Char('.'), QLatin1Char(decimal_separator_));
  };
  const QList<QLineSeries*>& curves = chart_->PointCurves();
  for (int j = 1; j <= static_cast<int>(curves.size()); ++j) {
    connect(curves[j - 1], &QLineSeries::hovered, this,
            [this, j, number, &history](const QPointF& at, bool entered) {
              // With no completed step the clamp below would have an upper bound under its lower
              // one, and there would be no value to show.
              if (!entered || history.StepsCompleted() == 0) return QToolTip::hideText();
              // The cursor may be between two steps, so the nearest one is taken: 3.4 gives step
              // 3, and 0.2 is raised to 1. The tooltip then shows the recorded value of that step,
              // not the height of the cursor.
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
            // Starts at infinity so that the first matching event sets the distance. Two passes
            // are needed: one finds the smallest distance, the other collects every event at it.
            // An event recorded at step 5 is matched at position 4.
            double nearest = INFINITY;
            for (const furnace::SwitchEvent& e : history.Events())
              if (e.step - 1 == before && point_shown_[e.point - 1])
                nearest = std::min(nearest, std::abs(history.Value(e.point, before) - at.y()));
            QStringList lines;
            // Comparing for exact equality works because the same expression on the same values is
            // evaluated in both passes. Points that share a value at that step are all listed, one
            // line each.
            for (const furnace::SwitchEvent& e : history.Events())
              if (e.step - 1 == before && point_shown_[e.point - 1] &&
                  std::abs(history.Value(e.point, before) - at.y()) == nearest)
                lines << QStringLiteral("включение: точка %1, записано на шаге %2, время %3")
                             .arg(e.point)
                             .arg(e.step)
                             .arg(number(e.switch_time));
            if (!lines.isEmpty()) QToolTip::showText(QCursor::pos(), lines.join('\n'), view_);
          });
  // A click on a legend entry hides or shows its series.
  QChart* chart = view_->chart();
  // The legend entries belong to the chart just installed, so each gets one handler and a click
  // toggles once.
  for (QLegendMarker* marker : chart->legend()->markers()) {
    connect(marker, &QLegendMarker::clicked, this, [this, marker] {
      QAbstractSeries* series = marker->series();
      // indexOf gives -1 for a series that is not a point's curve, which makes j 0. Such a series
      // has no row in the list and is toggled directly below.
      const int j = static_cast<int>(chart_->PointCurves().indexOf(series)) + 1;
      if (j >= 1) return ShowPoint(j, !series->isVisible());
      series->setVisible(!series->isVisible());
      // Hiding the series hid its entry too; without this there would be nothing left to click to
      // bring it back.
      marker->setVisible(true);
      marker->setLabelBrush(series->isVisible() ? QBrush(Qt::black) : QBrush(Qt::gray));
    });
  }
}

void SectionChartWindow::ZoomResetClick() {
  if (view_->chart() != nullptr) view_->chart()->zoomReset();
}

// Requires a recording, which both save methods check beforehand. Each part is escaped on its own
// because the title is read as HTML: a "<" in a field text stays a character, while the joining
// line break works as markup.
QString SectionChartWindow::PictureTitle() const {
  QString title = furnace::SectionConstantsText(*texts_, recording_->section).toHtmlEscaped();
  const QString outcome = furnace::SectionOutcomeText(*recording_);
  if (!outcome.isEmpty()) title += QStringLiteral("<br>") + outcome.toHtmlEscaped();
  return title;
}

// An empty result means success; otherwise it holds the reason, ready for ShowFailure. The path is
// converted with encodeName, since the writer takes the file system's byte form of the name.
std::optional<QString> SectionChartWindow::SaveDataFile(const QString& path) const {
  if (!recording_) return QStringLiteral("нет расчёта");
  const std::string csv = furnace::SectionHistoryCsv(recording_->history);
  const furnace::FileWriteResult written =
      furnace::WriteFileAtomically(QFile::encodeName(path).toStdString(), csv);
  if (!written.ok()) return QString::fromStdString(furnace::FileWriteFailureReason(written));
  return std::nullopt;
}

// The picture is made at the view's present size, so resizing the window changes the size of the
// saved image.
std::optional<QString> SectionChartWindow::SavePictureFile(const QString& path) const {
  if (!recording_) return QStringLiteral("нет расчёта");
  return furnace::SaveChartPicture(*view_, path, view_->size(), PictureTitle());
}

void SectionChartWindow::SaveImageClick() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Сохранить изображение"),
      QStringLiteral("section-%1.png").arg(Section()),
      QStringLiteral("PNG (*.png);;SVG (*.svg)"), &filter);
  // An empty path means the user cancelled, which is not reported as a failure.
  if (path.isEmpty()) return;
  // A typed suffix wins over the chosen filter: "a.svg" stays SVG even under the PNG filter. A
  // name with neither suffix gets the filter's, so "a" under SVG becomes "a.svg".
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
  if (path.isEmpty()) return;
  // Unlike the picture, the data has one format, so the name is used just as the dialog returns
  // it.
  if (const auto failure = SaveDataFile(path))
    ShowFailure(QStringLiteral("Данные не сохранены: ") + path, *failure);
}

// Shared by both save commands: the first line names the operation and the path, the second gives
// the reason.
void SectionChartWindow::ShowFailure(const QString& what, const QString& why) {
  QMessageBox::critical(this, windowTitle(), what + QStringLiteral("\n") + why);
}
