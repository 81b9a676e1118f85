/*
 * Runs a series of calculations over the values of one constant on a worker thread and shows the
 * variants in a table and a chart. StartClick stores the inputs in members and starts the thread,
 * which adds finished variants to done_ under mutex_. A timer calls TakeDone on the window's
 * thread, which moves them to variants_, the table and the chart, and joins the worker once it has
 * ended. The worker reads the stored inputs without a lock, so they must stay unchanged until that
 * join. A selected variant is rebuilt from base_ and its value.
 */
#include "ui/parameter_study_window.h"

#include <QAbstractItemView>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QMenu>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <cstring>
#include <variant>

#include "engine/numbers/error_display.h"
#include "engine/study/study_csv.h"
#include "report_file/report_file_writer.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/field_text_snapshot.h"
#include "ui/form_controls.h"
#include "ui/window_field_texts.h"

using furnace::StudySectionSummary;
using furnace::StudyVariant;

namespace {

// The constants the study can vary, in the order of the list.
const char* const kConstants[] = {"K", "S", "A", "D", "L", "T"};

// What the chart draws against the value, and the table's columns.
enum Measure { kLines, kFirstSource, kFirstTime, kEarliestTime, kLatestTime };
// The order must match Measure: the names are indexed by it, and the combo box filled from them
// gives its index back as a Measure.
const char* const kMeasureNames[] = {"строк", "источник первого включения", "первое включение",
                                     "самое раннее включение", "самое позднее включение"};

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The value of a number text written with `separator`, if it is one.
std::optional<double> NumberOf(const std::string& text, char separator) {
  // The text is brought to the C locale's form, so "0,5" with a comma separator reads as 0.5.
  // Infinities and NaN are refused because the results become chart coordinates.
  QString plain = Text(text).trimmed();
  plain.replace(QLatin1Char(separator), QLatin1Char('.'));
  bool ok = false;
  const double v = QLocale::c().toDouble(plain, &ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Null stands for the line count, which is a number and has no text; callers handle it separately.
const std::string* MeasureText(const StudySectionSummary& s, int measure) {
  switch (measure) {
    case kFirstSource: return &s.first_source;
    case kFirstTime: return &s.first_time;
    case kEarliestTime: return &s.earliest_time;
    case kLatestTime: return &s.latest_time;
    default: return nullptr;
  }
}

}  // namespace

// The main window is the parent, so Qt deletes this window along with it. The references to the
// three forms must stay valid as long as this window lives.
ParameterStudyWindow::ParameterStudyWindow(TForm1& form1, TForm2& form2, TForm3& form3)
    : QWidget(&form1, Qt::Window), form1_(form1), form2_(form2), form3_(form3) {
  setObjectName(QStringLiteral("ParameterStudyWindow"));
  setWindowTitle(QStringLiteral("Серия расчётов"));
  CreateWidgets();
  // Connections come after the widgets are built: filling a combo box or setting a spin box range
  // already emits change signals, and their slots use table_ and view_, which are created last.
  CreateConnections();
  resize(1100, 680);
  UpdateState();
}

ParameterStudyWindow::~ParameterStudyWindow() {
  // The worker uses members of this object, so it must have ended before they are destroyed;
  // destroying a joinable std::thread would also end the program. Raising the flag first keeps the
  // wait in JoinWorker short.
  stop_requested_ = true;
  JoinWorker();
}

void ParameterStudyWindow::CreateWidgets() {
  constant_ = new QComboBox;
  constant_->setObjectName(QStringLiteral("Constant"));
  for (const char* name : kConstants) constant_->addItem(QString::fromLatin1(name));
  auto* constant_label = new QLabel(QStringLiteral("&Константа:"));
  constant_label->setBuddy(constant_);
  constant_section_ = new QSpinBox;
  constant_section_->setObjectName(QStringLiteral("ConstantSection"));
  // The minimum, 0, means all sections; a spin box shows its special text in place of the number
  // and prefix at that value.
  constant_section_->setRange(0, furnace::kSectionCount);
  constant_section_->setSpecialValueText(QStringLiteral("все секции"));
  constant_section_->setPrefix(QStringLiteral("секция "));
  constant_section_->setToolTip(QStringLiteral("D, L, T одной секции или всех секций"));
  values_ = new QLineEdit(QStringLiteral("4:400:4"));
  values_->setObjectName(QStringLiteral("Values"));
  values_->setToolTip(QStringLiteral(
      "Список значений (4,8,16; с «;», когда в числах запятая: 0,1;0,2) "
      "или диапазон ОТ:ДО:ШАГ (4:400:4, 0,1:1:0,1)"));
  auto* values_label = new QLabel(QStringLiteral("&Значения:"));
  values_label->setBuddy(values_);
  start_ = new QPushButton(QStringLiteral("Считать серию"));
  start_->setObjectName(QStringLiteral("StartStudy"));
  stop_ = new QPushButton(QStringLiteral("Прервать"));
  stop_->setObjectName(QStringLiteral("StopStudy"));
  save_csv_ = new QPushButton(QStringLiteral("Сохранить CSV…"));
  save_csv_->setObjectName(QStringLiteral("SaveStudyCsv"));
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("StudyProgress"));
  progress_->setFormat(QStringLiteral("%v из %m"));

  auto* top = new QHBoxLayout;
  top->addWidget(constant_label);
  top->addWidget(constant_);
  top->addWidget(constant_section_);
  top->addWidget(values_label);
  top->addWidget(values_, 1);
  top->addWidget(start_);
  top->addWidget(stop_);
  top->addWidget(progress_, 1);
  top->addWidget(save_csv_);

  note_ = new QLabel;
  note_->setObjectName(QStringLiteral("StudyNote"));
  note_->setWordWrap(true);

  section_ = new QSpinBox;
  section_->setObjectName(QStringLiteral("ShownSection"));
  section_->setRange(1, furnace::kSectionCount);
  section_->setPrefix(QStringLiteral("секция "));
  auto* section_label = new QLabel(QStringLiteral("&Таблица и график:"));
  section_label->setBuddy(section_);
  measure_ = new QComboBox;
  measure_->setObjectName(QStringLiteral("Measure"));
  for (const char* name : kMeasureNames) measure_->addItem(QString::fromUtf8(name));
  auto* measure_label = new QLabel(QStringLiteral("&На графике:"));
  measure_label->setBuddy(measure_);
  open_variant_ = new QPushButton(QStringLiteral("Открыть как константы"));
  open_variant_->setObjectName(QStringLiteral("OpenVariant"));
  open_variant_->setToolTip(QStringLiteral("Тексты выбранного варианта — в окна констант"));
  run_variant_ = new QPushButton(QStringLiteral("Считать в главном окне"));
  run_variant_->setObjectName(QStringLiteral("RunVariant"));
  auto* second = new QHBoxLayout;
  second->addWidget(section_label);
  second->addWidget(section_);
  second->addWidget(measure_label);
  second->addWidget(measure_);
  second->addStretch(1);
  second->addWidget(open_variant_);
  second->addWidget(run_variant_);

  table_ = new QTableWidget;
  table_->setObjectName(QStringLiteral("StudyTable"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  view_ = new QChartView(new QChart);
  view_->setObjectName(QStringLiteral("StudyChart"));
  view_->setRenderHint(QPainter::Antialiasing);
  view_->chart()->legend()->hide();
  auto* split = new QSplitter;
  split->addWidget(table_);
  split->addWidget(view_);
  split->setSizes({560, 540});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(note_);
  layout->addLayout(second);
  layout->addWidget(split, 1);

  // The timer runs only during a series: StartClick starts it and TakeDone stops it.
  poll_ = new QTimer(this);
  // Polling every 100 ms takes variants in batches, so a fast series redraws the chart about ten
  // times a second at most, not once per variant.
  poll_->setInterval(100);
}

void ParameterStudyWindow::CreateConnections() {
  connect(start_, &QPushButton::clicked, this, &ParameterStudyWindow::StartClick);
  connect(stop_, &QPushButton::clicked, this, &ParameterStudyWindow::StopClick);
  connect(save_csv_, &QPushButton::clicked, this, &ParameterStudyWindow::SaveCsvClick);
  connect(open_variant_, &QPushButton::clicked, this, &ParameterStudyWindow::OpenVariantClick);
  connect(run_variant_, &QPushButton::clicked, this, &ParameterStudyWindow::RunVariantClick);
  connect(values_, &QLineEdit::returnPressed, this, &ParameterStudyWindow::StartClick);
  connect(poll_, &QTimer::timeout, this, &ParameterStudyWindow::TakeDone);
  connect(section_, &QSpinBox::valueChanged, this, &ParameterStudyWindow::ShowSection);
  connect(measure_, &QComboBox::currentIndexChanged, this, &ParameterStudyWindow::UpdateChart);
  // The choice of constant decides whether the section box can be used, so the states are worked
  // out again.
  connect(constant_, &QComboBox::currentIndexChanged, this, &ParameterStudyWindow::UpdateState);
  connect(table_, &QTableWidget::itemSelectionChanged, this, &ParameterStudyWindow::UpdateState);
  connect(table_, &QTableWidget::cellDoubleClicked, this, &ParameterStudyWindow::OpenVariantClick);
}

// The constants from index 3 on (D, L, T) can be limited to one section: D with section 5 gives
// "D5", D with 0 gives "D", and K gives "K" whatever the section box holds.
QString ParameterStudyWindow::ParameterName() const {
  QString name = constant_->currentText();
  if (constant_->currentIndex() >= 3 && constant_section_->value() != 0)
    name += QString::number(constant_section_->value());
  return name;
}

void ParameterStudyWindow::StartClick() {
  if (StudyActive()) return;
  if (form1_.RunActive()) {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Дождитесь конца расчёта в главном окне."));
    return;
  }
  const auto parameter = furnace::ParseStudyParameter(ParameterName().toStdString());
  // The separator is kept with the series: the texts of its variants are later read with it, even
  // if the main window's setting has changed since.
  separator_ = form1_.DecimalSeparator();
  auto parsed = furnace::ParseStudyValues(values_->text().toStdString(), separator_);
  // The parser returns either a refusal text or the list of values. On refusal the function leaves
  // before the variants on display are cleared.
  if (const auto* refused = std::get_if<std::string>(&parsed)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Значения не приняты: ") + Text(*refused));
    return;
  }
  parameter_ = parameter;
  values_texts_ = std::move(std::get<std::vector<std::string>>(parsed));
  // The worker gets the field texts through base_, since widgets may be used only from the GUI
  // thread.
  base_ = SnapshotOf(WindowFieldTexts(form2_, form3_));
  mode_index_ = form1_.NextRunModeIndex();
  variants_.clear();
  // Clearing done_ without mutex_ relies on the StudyActive check above: no worker may be adding
  // to it here.
  done_.clear();
  // With variants_ now empty and parameter_ set, this leaves an empty table headed by the new
  // parameter's name.
  ShowSection();
  progress_->setRange(0, static_cast<int>(values_texts_.size()));
  progress_->setValue(0);
  note_->setText(QStringLiteral("%1 = %2: %3 вариантов, каждый — полный расчёт 42 секций от "
                                "счётчика мод %4 (с него начнётся следующий «считать»), "
                                "остальные константы — из окон констант.")
                     .arg(Text(parameter_->Name()), values_->text())
                     .arg(values_texts_.size())
                     .arg(mode_index_));

  // Both flags are reset before the thread starts. A leftover stop request could end the new
  // series at once, and a leftover end flag would make TakeDone join a running worker and freeze
  // the window.
  stop_requested_ = false;
  worker_ended_ = false;
  furnace::StudyOptions options;
  options.decimal_separator = separator_;
  options.mode_index = mode_index_;
  // The study watches the member itself, so StopClick and the destructor reach it while it runs.
  options.stop = &stop_requested_;
  // The options are copied into the thread because the local variable is gone once StartClick
  // returns. The other inputs are read through `this`.
  worker_ = std::thread([this, options] {
    furnace::RunParameterStudy(base_, *parameter_, values_texts_, options,
                               [this](const StudyVariant& v) {
                                 // TakeDone may be emptying done_ at the same moment, so both
                                 // sides take the lock.
                                 std::lock_guard lock(mutex_);
                                 done_.push_back(v);
                               });
    // Set last, after the study has returned, so that true means no further variant will be added.
    worker_ended_ = true;
  });
  poll_->start();
  UpdateState();
}

// Only asks for the end. The buttons keep their state until TakeDone finds the worker finished,
// and variants already done are kept.
void ParameterStudyWindow::StopClick() { stop_requested_ = true; }

void ParameterStudyWindow::TakeDone() {
  // Once the study's thread has ended, every variant it did is in done_.
  const bool ended = worker_ended_.load();
  // The flag is loaded before done_ is emptied. In the other order, a variant added in between
  // could be left behind when the timer stops. The join is short, as the worker has nothing left
  // to do but return.
  if (ended) JoinWorker();
  std::vector<StudyVariant> taken;
  {
    std::lock_guard lock(mutex_);
    // Swapping holds the lock only briefly; the slow work on table rows happens outside it and
    // does not hold up the worker.
    taken.swap(done_);
  }
  for (StudyVariant& v : taken) {
    variants_.push_back(std::move(v));
    AppendRow(variants_.back());
  }
  progress_->setValue(static_cast<int>(variants_.size()));
  // The variants have been moved from, but the vector keeps its size, so it still tells whether
  // anything arrived.
  if (!taken.empty()) UpdateChart();
  if (ended) {
    // The last variants are already in the table at this point, so no further tick is needed.
    poll_->stop();
    Finished();
  }
}

// Fewer variants than values means the series was cut short: 12 variants for 100 values add
// "готово 12 из 100" to the note.
void ParameterStudyWindow::Finished() {
  table_->resizeColumnsToContents();
  if (variants_.size() < values_texts_.size())
    note_->setText(note_->text() + QStringLiteral(" Прервано: готово %1 из %2.")
                                       .arg(variants_.size())
                                       .arg(values_texts_.size()));
  UpdateState();
}

void ParameterStudyWindow::JoinWorker() {
  // After a join the thread is no longer joinable, so a repeated call does nothing and StartClick
  // can assign a new thread.
  if (worker_.joinable()) worker_.join();
}

// Rebuilds the table from variants_ for the section chosen. There are nine columns: number, value,
// line count, error, four figures and the total line count. AppendRow writes to them by fixed
// index, so the headers and its numbers must change together.
void ParameterStudyWindow::ShowSection() {
  table_->clear();
  table_->setRowCount(0);
  QStringList headers = {QStringLiteral("№"), parameter_ ? Text(parameter_->Name()) : QStringLiteral("значение")};
  headers << QString::fromUtf8(kMeasureNames[kLines]) << QStringLiteral("ошибка");
  for (int m = kFirstSource; m <= kLatestTime; ++m) headers << QString::fromUtf8(kMeasureNames[m]);
  headers << QStringLiteral("строк всего");
  table_->setColumnCount(static_cast<int>(headers.size()));
  table_->setHorizontalHeaderLabels(headers);
  for (const StudyVariant& v : variants_) AppendRow(v);
  table_->resizeColumnsToContents();
  UpdateChart();
}

void ParameterStudyWindow::AppendRow(const StudyVariant& v) {
  // Sections are numbered from 1 on screen and stored from 0.
  const StudySectionSummary& s = v.summary.sections[static_cast<std::size_t>(section_->value() - 1)];
  const int row = table_->rowCount();
  table_->insertRow(row);
  // №, value, lines, error, the figures, the lines of every section.
  auto put = [&](int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Value and error are free text and stay left-aligned; the other columns are aligned right.
    if (column != 1 && column != 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, column, item);
  };
  put(0, QString::number(v.number));
  put(1, Text(v.value));
  // For a section the run did not reach, the cells of the four figures stay without items, which
  // is why the colouring below checks for null.
  if (s.status == StudySectionSummary::Status::NotReached) {
    put(2, QStringLiteral("—"));
  } else {
    put(2, QString::number(s.lines));
    // Measures 1 to 4 go to columns 4 to 7. MeasureText returns a text for each of these, so the
    // result can be dereferenced.
    for (int m = kFirstSource; m <= kLatestTime; ++m) put(m + 3, Text(*MeasureText(s, m)));
  }
  put(8, QString::number(v.summary.lines));
  // The error belongs to the whole variant, not to the section shown. The prefix tells whether it
  // struck this section or kept it from being calculated; a section that was computed gets the
  // bare message.
  if (v.summary.error) {
    QString where;
    if (s.status == StudySectionSummary::Status::Failed)
      where = QStringLiteral("в этой секции: ");
    else if (s.status == StudySectionSummary::Status::NotReached)
      where = QStringLiteral("секция не рассчитана: ");
    put(3, where + Text(furnace::ErrorDisplayText(v.summary.error->message)));
    for (int c = 0; c < table_->columnCount(); ++c)
      if (QTableWidgetItem* item = table_->item(row, c)) item->setForeground(QColor(176, 0, 0));
  }
}

// Draws the chart anew from variants_ for the chosen section and measure, so its cost grows with
// the number of variants at each update.
void ParameterStudyWindow::UpdateChart() {
  QChart* chart = view_->chart();
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    // removeAxis hands ownership back to the caller, so the axis has to be deleted here;
    // removeAllSeries deletes the series itself.
    chart->removeAxis(axis);
    delete axis;
  }
  // Before the first series there is no parameter to name, and the chart stays empty.
  if (!parameter_) return;
  const int measure = measure_->currentIndex();
  const std::size_t n = static_cast<std::size_t>(section_->value() - 1);
  // x: the value when every value is a number, else the variant's number.
  bool numeric = true;
  // A single value that is not a number switches every point to variant numbers, so the axis does
  // not mix two scales. When numeric stays true, each NumberOf in the loop below has a value.
  for (const StudyVariant& v : variants_) numeric = numeric && NumberOf(v.value, separator_).has_value();
  auto* line = new QLineSeries;
  auto* dots = new QScatterSeries;
  dots->setMarkerSize(6);
  auto* failed = new QScatterSeries;
  failed->setMarkerSize(8);
  failed->setColor(QColor(200, 0, 0));
  failed->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  // Starting from opposite infinities, the first point sets both ends; without any point low stays
  // above high, which is tested below.
  double low = INFINITY, high = -INFINITY, left = INFINITY, right = -INFINITY;
  for (const StudyVariant& v : variants_) {
    const double x = numeric ? *NumberOf(v.value, separator_) : static_cast<double>(v.number);
    const StudySectionSummary& s = v.summary.sections[n];
    std::optional<double> y;
    if (s.status != StudySectionSummary::Status::NotReached) {
      // The line count is used directly. Other measures are parsed from their texts, and an empty
      // or non-numeric one leaves y unset.
      if (measure == kLines) y = static_cast<double>(s.lines);
      else if (const std::string* text = MeasureText(s, measure); text && !text->empty())
        y = NumberOf(*text, separator_);
    }
    // The x range takes in every variant, including those that get no point, so gaps at either end
    // remain visible.
    left = std::min(left, x);
    right = std::max(right, x);
    // A section that failed, or that its run never reached: a red mark.
    if (v.summary.error && s.status != StudySectionSummary::Status::Computed) {
      failed->append(x, y.value_or(0));
      // Failed variants stay out of the line, which then joins their neighbours directly.
      continue;
    }
    if (!y) continue;
    line->append(x, *y);
    dots->append(x, *y);
    low = std::min(low, *y);
    high = std::max(high, *y);
  }
  line->setColor(QColor(30, 90, 180));
  dots->setColor(QColor(30, 90, 180));
  // The chart takes ownership of the series. Series and axes must both belong to it before
  // attachAxis is called.
  chart->addSeries(line);
  chart->addSeries(dots);
  chart->addSeries(failed);
  auto* x_axis = new QValueAxis;
  x_axis->setTitleText(numeric ? Text(parameter_->Name()) : QStringLiteral("вариант"));
  x_axis->setLabelFormat(QStringLiteral("%.6g"));
  auto* y_axis = new QValueAxis;
  y_axis->setTitleText(QString::fromUtf8(kMeasureNames[measure]));
  // Enough digits that neighbouring ticks of a narrow range differ.
  y_axis->setLabelFormat(QStringLiteral("%.12g"));
  // Negated so that it catches the case without points, where low is +infinity and high -infinity;
  // the axis then runs from 0 to 1.
  if (!(low <= high)) low = 0, high = 1;
  // A failed section without a figure is marked at zero, so zero has to be on the axis.
  if (failed->count() > 0) low = std::min(low, 0.0), high = std::max(high, 0.0);
  // An axis needs some length: if every figure is 7, it runs from 6 to 8. This follows the step
  // above, which can itself change the ends.
  if (low == high) low -= 1, high += 1;
  if (!(left <= right)) left = 0, right = 1;
  if (left == right) left -= 1, right += 1;
  x_axis->setRange(left, right);
  // Widens the range to round tick values, so it comes after setRange.
  x_axis->applyNiceNumbers();
  y_axis->setRange(low, high);
  y_axis->applyNiceNumbers();
  chart->addAxis(x_axis, Qt::AlignBottom);
  chart->addAxis(y_axis, Qt::AlignLeft);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
  }
  chart->setLocalizeNumbers(true);
  // The ticks use the same decimal separator as the series' own texts.
  chart->setLocale(separator_ == ',' ? QLocale(QLocale::Russian, QLocale::Russia) : QLocale::c());
  chart->setTitle(QStringLiteral("Секция %1: %2 в зависимости от %3 (красные — варианты с ошибкой)")
                      .arg(section_->value())
                      .arg(QString::fromUtf8(kMeasureNames[measure]), Text(parameter_->Name())));
}

// Works out every button state afresh from the study, the constant and the selection, so it can be
// called after any change. A variant can be opened during a series, since that only writes to the
// constants windows, but it can be run only when no series is active.
void ParameterStudyWindow::UpdateState() {
  const bool active = StudyActive();
  start_->setEnabled(!active);
  stop_->setEnabled(active);
  constant_->setEnabled(!active);
  values_->setEnabled(!active);
  constant_section_->setEnabled(!active && constant_->currentIndex() >= 3);
  save_csv_->setEnabled(!active && !variants_.empty());
  const bool chosen = SelectedVariant() >= 0;
  open_variant_->setEnabled(chosen);
  run_variant_->setEnabled(chosen && !active);
}

int ParameterStudyWindow::SelectedVariant() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  if (items.isEmpty()) return -1;
  const int row = items.first()->row();
  // Rows are appended in the order of variants_ and are not sorted, so the row is the index. The
  // bound covers the moment when StartClick has emptied variants_ and the table still has its old
  // rows.
  return row < static_cast<int>(variants_.size()) ? row : -1;
}

void ParameterStudyWindow::OpenVariantClick() {
  const int i = SelectedVariant();
  if (i < 0 || !parameter_) return;
  // The variant is rebuilt from the texts the series started with. Every global and section field
  // is then written, so edits made in the constants windows since the start are replaced.
  const furnace::FieldTextTable texts = parameter_->Apply(base_, variants_[static_cast<std::size_t>(i)].value);
  for (furnace::GlobalField f : furnace::kGlobalFields) form3_.SetGlobalText(f, texts.GlobalText(f));
  for (int n = 1; n <= furnace::kSectionCount; ++n)
    for (furnace::SectionField f : furnace::kSectionFields)
      form2_.SetSectionText(n, f, texts.SectionText(n, f));
}

void ParameterStudyWindow::RunVariantClick() {
  // Checked again here because a run in the main window may have begun since the button was
  // enabled.
  if (SelectedVariant() < 0 || StudyActive() || form1_.RunActive()) return;
  // The constants windows are filled before Button3Click, so that the calculation starts from this
  // variant's texts.
  OpenVariantClick();
  furnace::ShowAndBringToFront(&form1_);
  form1_.Button3Click();
}

// Returns nothing on success and the message to show on failure. The path is an argument, so the
// file can be written without a dialog.
std::optional<QString> ParameterStudyWindow::SaveCsvFile(const QString& path) const {
  if (!parameter_) return QStringLiteral("серии ещё не было");
  std::vector<std::string> lines;
  // Room for the header and one row per section of each variant: 100 variants make 1 + 100 × 42 =
  // 4201 lines.
  lines.reserve(1 + variants_.size() * furnace::kSectionCount);
  auto add = [&lines](const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
      const std::size_t end = text.find('\n', begin);
      lines.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
  };
  add(furnace::StudyCsvHeader(*parameter_));
  for (const StudyVariant& v : variants_) add(furnace::StudyCsvRows(v, separator_));
  // The path is passed in the byte encoding of file names, and the lines are written as UTF-8 with
  // LF ends.
  const furnace::FileWriteResult written = furnace::WriteReportFile(
      QFile::encodeName(path).toStdString(), lines, furnace::ReportEncoding::Utf8Lf);
  if (written.ok()) return std::nullopt;
  // The system's message comes in the locale's 8-bit encoding.
  return QString::fromLocal8Bit(std::strerror(written.error_number));
}

void ParameterStudyWindow::SaveCsvClick() {
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить серию"),
                                              QStringLiteral("study-%1.csv").arg(ParameterName()),
                                              QStringLiteral("CSV (*.csv)"));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  if (const auto failure = SaveCsvFile(path))
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Серия не сохранена: ") + path +
                                                   QStringLiteral("\n") + *failure);
}

void ParameterStudyWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; a study under way goes on.
  QWidget::closeEvent(event);
}

// Adds the menu command that opens the window. The window is created at the first use and found
// again by the object name its constructor sets, so reopening it shows the earlier series. The
// lambda keeps references to the forms, which must outlive the command.
void AddParameterStudyCommand(TForm1& form1, TForm2& form2, TForm3& form3) {
  QAction* action = form1.ViewMenu()->addAction(QStringLiteral("&Серия расчётов…"));
  action->setObjectName(QStringLiteral("ParameterStudyAction"));
  QObject::connect(action, &QAction::triggered, &form1, [&form1, &form2, &form3] {
    auto* window = form1.findChild<ParameterStudyWindow*>(QStringLiteral("ParameterStudyWindow"));
    if (window == nullptr) window = new ParameterStudyWindow(form1, form2, form3);
    furnace::ShowAndBringToFront(window);
  });
}
