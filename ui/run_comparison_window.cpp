/*
 * Compares the last run of the results list with the run before it or with the last run of a saved
 * file, and shows the outcome as a table of sections. Both Compare methods find the line ranges,
 * have CompareRuns compare them, then set a_ and b_ and call Show, which fills the summary and the
 * table from them. ShowSection later opens a dialog on one section of the stored result. Lines are
 * not copied: a_ and b_ hold functions that fetch a line by its index within the run, so the list
 * or the file must stay available behind them.
 */
#include "ui/run_comparison_window.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <string>
#include <variant>

#include "engine/numbers/general_number_format.h"
#include "results/report_line_fields.h"
#include "results/saved_report.h"
#include "ui/Unit1.h"
#include "ui/application_title.h"
#include "ui/line_store.h"
#include "ui/message_presenter.h"
#include "ui/program_settings.h"
#include "ui/results_list_model.h"

namespace {

// Marks a differing pair of lines here and a differing section in the table of sections.
const QColor kDiffers(255, 214, 214);
const QColor kOnlyOne(255, 240, 190);

// Goes through the model's display role, so the text is the same as the list shows.
QString LineOfList(const ResultsListModel& list, std::size_t row) {
  return list.data(list.index(static_cast<int>(row)), Qt::DisplayRole).toString();
}

// The two sections' lines as rows: line k of A beside line k of B.
class SideBySideModel : public QAbstractTableModel {
 public:
  // The runs and the section are copied, so a dialog left open keeps its own pair when the window
  // goes on to another comparison.
  SideBySideModel(const ComparedRun& a, const ComparedRun& b, const furnace::SectionComparison& s,
                  QObject* parent)
      : QAbstractTableModel(parent), a_(a), b_(b), s_(s) {}
  // The longer side sets the number of rows: with 10 lines in A and 12 in B there are 12 rows, and
  // the last two have an empty A cell.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(std::max(s_.ALines(), s_.BLines()));
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section == 0) return QStringLiteral("№");
    return section == 1 ? a_.name : b_.name;
  }
  // Row k stands for line s_.a_begin + k of A and s_.b_begin + k of B. A side's line is fetched
  // only when k is inside its section; past that end the index would run into lines that do not
  // belong to it.
  QVariant data(const QModelIndex& index, int role) const override {
    const auto k = static_cast<std::size_t>(index.row());
    const bool in_a = k < s_.ALines();
    const bool in_b = k < s_.BLines();
    if (role == Qt::DisplayRole) {
      if (index.column() == 0) return index.row() + 1;
      if (index.column() == 1) return in_a ? a_.line(s_.a_begin + k) : QString();
      return in_b ? b_.line(s_.b_begin + k) : QString();
    }
    if (role == Qt::BackgroundRole) {
      // Must come before Differs, which reads line k of both runs without checking that they have
      // one.
      if (!in_a || !in_b) return QBrush(kOnlyOne);
      if (Differs(k)) return QBrush(kDiffers);
    }
    return {};
  }
  // Compares the parsed source and time, not the text, and does so exactly, with no tolerance. A
  // line that cannot be parsed counts as differing, even beside an equal text. Both sides must
  // have a line k.
  bool Differs(std::size_t k) const {
    const auto la = furnace::ParseReportLine(a_.line(s_.a_begin + k).toStdString());
    const auto lb = furnace::ParseReportLine(b_.line(s_.b_begin + k).toStdString());
    return !la || !lb || la->source != lb->source || la->time != lb->time;
  }

 private:
  ComparedRun a_, b_;
  furnace::SectionComparison s_;
};

}  // namespace

// Builds the whole dialog from the arguments alone and hands copies of them to the model, so the
// caller's objects need not outlive the constructor.
SideBySideDialog::SideBySideDialog(const ComparedRun& a, const ComparedRun& b,
                                   const furnace::SectionComparison& section, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("SideBySide"));
  setWindowTitle(QStringLiteral("Секция %1: %2 и %3").arg(section.section).arg(a.name, b.name));
  auto* layout = new QVBoxLayout(this);
  QString text = section.identical
                     ? QStringLiteral("Строки секции совпадают.")
                     : QStringLiteral("Различаются: %1 строк; только в первом: %2, только во втором: %3. "
                                      "Красным — различающиеся строки, жёлтым — строки только одного расчёта.")
                           .arg(section.differing_pairs)
                           .arg(section.only_in_a)
                           .arg(section.only_in_b);
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* view = new QTableView(this);
  view->setObjectName(QStringLiteral("SideBySideLines"));
  // setModel does not take ownership; the view is made the model's parent so that the two are
  // destroyed together.
  view->setModel(new SideBySideModel(a, b, section, view));
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
  view->setWordWrap(false);
  // The lines whole: each column as wide as the longest line can be.
  view->setTextElideMode(Qt::ElideNone);
  const int line_width = view->fontMetrics().horizontalAdvance(
                             QStringLiteral("Секция 42.источник=-0,000999999999999999E-300.включился="
                                            "-0,000999999999999999E-300")) + 16;
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->setColumnWidth(0, view->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
  view->setColumnWidth(1, line_width);
  view->setColumnWidth(2, line_width);
  layout->addWidget(view, 1);
  // first_difference is counted from the section's start, beginning at 0, and so is the model's
  // row; it can be used as it is. Identical sections open at the top.
  if (!section.identical)
    view->scrollTo(view->model()->index(static_cast<int>(section.first_difference), 0),
                   QAbstractItemView::PositionAtCenter);
  // The width has room for both line columns and the number column, but stops at 1200 pixels;
  // beyond that the view scrolls.
  resize(std::min(2 * line_width + 80, 1200), 520);
}

// With the Qt::Window flag the form's child is a window of its own, yet it is still destroyed
// along with the form.
RunComparisonWindow::RunComparisonWindow(TForm1& form1) : QWidget(&form1, Qt::Window), form1_(form1) {
  setObjectName(QStringLiteral("RunComparisonWindow"));
  setWindowTitle(QStringLiteral("Сравнение расчётов"));
  auto* layout = new QVBoxLayout(this);
  auto* buttons = new QHBoxLayout;
  auto* previous = new QPushButton(QStringLiteral("С предыдущим расчётом"), this);
  previous->setObjectName(QStringLiteral("CompareWithPrevious"));
  auto* file = new QPushButton(QStringLiteral("С файлом результатов…"), this);
  file->setObjectName(QStringLiteral("CompareWithFile"));
  buttons->addWidget(previous);
  buttons->addWidget(file);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("ComparisonSummary"));
  summary_->setWordWrap(true);
  layout->addWidget(summary_);
  // The nine columns must agree in number and order with the labels below and with the cells array
  // in Show.
  sections_ = new QTableWidget(0, 9, this);
  sections_->setObjectName(QStringLiteral("ComparedSections"));
  sections_->setHorizontalHeaderLabels(
      {QStringLiteral("Секция"), QStringLiteral("Итог"), QStringLiteral("Строк: 1-й"),
       QStringLiteral("2-й"), QStringLiteral("Первая разл."), QStringLiteral("Только в 1-м"),
       QStringLiteral("Только во 2-м"), QStringLiteral("Макс. Δ источника"),
       QStringLiteral("Макс. Δ включения")});
  sections_->verticalHeader()->hide();
  sections_->verticalHeader()->setDefaultSectionSize(sections_->fontMetrics().height() + 4);
  sections_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sections_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sections_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(sections_, 1);
  auto* hint = new QLabel(QStringLiteral("1-й — первый из сравниваемых расчётов, 2-й — второй. "
                                         "Двойной щелчок по секции показывает её строки рядом."),
                          this);
  layout->addWidget(hint);

  connect(previous, &QPushButton::clicked, this, &RunComparisonWindow::CompareWithPreviousRun);
  connect(file, &QPushButton::clicked, this, &RunComparisonWindow::CompareWithFileFromDialog);
  // The row is turned into a section number through the stored result. The checks cover a window
  // whose comparison failed, where result_ is empty.
  connect(sections_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (result_ && row >= 0 && row < static_cast<int>(result_->sections.size()))
      ShowSection(result_->sections[static_cast<std::size_t>(row)].section);
  });
  resize(1000, 640);
}

RunComparisonWindow::~RunComparisonWindow() = default;

// Replaces the comparison on show with a reason. Emptying result_ also makes ShowSection return
// null, so the former a_ and b_, which are left as they were, cannot be opened.
void RunComparisonWindow::Fail(const QString& text) {
  result_.reset();
  sections_->setRowCount(0);
  summary_->setText(text);
}

bool RunComparisonWindow::CompareWithPreviousRun() {
  const ResultsListModel& list = form1_.Results();
  // Optional because the callback returns without comparing when there are too few runs.
  std::optional<std::variant<furnace::RunComparison, furnace::ComparisonTrouble>> outcome;
  std::size_t a_begin = 0, a_end = 0, b_begin = 0, b_end = 0;
  std::size_t runs = 0;
  // The comparison is made inside the callback, as its accessors refer to `lines`. Only the
  // indices and the outcome are carried out of it.
  list.ReadPublished([&](const LineStore& lines, std::size_t published,
                         const std::vector<std::size_t>& starts) {
    runs = starts.size();
    if (runs < 2) return;
    // A run may start beyond the published lines. The clamp then gives an empty range instead of
    // an unsigned wraparound: start 1500 with 1200 published gives 1200 to 1200, a length of 0.
    a_begin = std::min(starts[runs - 1], published);
    a_end = published;
    b_begin = std::min(starts[runs - 2], published);
    b_end = a_begin;
    // Makes the indices relative to the run: index 0 is the line at `begin`.
    auto range = [&lines](std::size_t begin, std::size_t end) {
      return furnace::RunLines{end - begin, [&lines, begin](std::size_t i) { return lines[begin + i]; }};
    };
    outcome = furnace::CompareRuns(range(a_begin, a_end), range(b_begin, b_end));
  });
  // Has to precede the use of *outcome, which is empty in this case.
  if (runs < 2) {
    Fail(QStringLiteral("Для сравнения нужны два расчёта: в списке их %1.").arg(runs));
    return false;
  }
  if (const auto* trouble = std::get_if<furnace::ComparisonTrouble>(&*outcome)) {
    Fail(QStringLiteral("Строки расчётов не сравнить: %1").arg(QString::fromStdString(trouble->reason)));
    return false;
  }
  // The list now supplies both sides, so the window gives up its share of a file compared earlier.
  // Dialogs still open on that file hold shares of their own.
  file_.reset();
  const ResultsListModel* model = &list;
  // Only the model's address and the first row are captured; the text is fetched when a row is
  // drawn or checked. The rows must therefore keep their places in the list while the comparison
  // is in use.
  a_ = ComparedRun{QStringLiteral("расчёт %1").arg(runs), a_end - a_begin,
                   [model, a_begin](std::size_t i) { return LineOfList(*model, a_begin + i); }};
  b_ = ComparedRun{QStringLiteral("расчёт %1").arg(runs - 1), b_end - b_begin,
                   [model, b_begin](std::size_t i) { return LineOfList(*model, b_begin + i); }};
  Show(std::get<furnace::RunComparison>(*outcome));
  return true;
}

// The list's last run becomes A and the file's last run B. A file that cannot be read or compared
// is reported in a box and leaves the comparison on show as it was; a list without runs goes
// through Fail, which clears it.
bool RunComparisonWindow::CompareWithFile(const QString& path) {
  auto read = furnace::ReadSavedReport(QFile::encodeName(path).toStdString());
  if (const auto* error = std::get_if<std::string>(&read)) {
    form1_.Messages().ShowMessage(this, furnace::ApplicationTitle(),
                                  QStringLiteral("Файл %1 не прочитать: %2")
                                      .arg(path, QString::fromStdString(*error)),
                                  MessagePresenter::Icon::Stop);
    return false;
  }
  // Shared, because the line function made below is copied into a_/b_ style records and dialogs,
  // and each copy has to keep the report alive.
  auto saved = std::make_shared<furnace::SavedReport>(std::move(std::get<furnace::SavedReport>(read)));
  const auto file_runs = furnace::SplitIntoRuns(saved->Lines(0, saved->size()));
  const auto [f_begin, f_end] =
      file_runs.empty() ? std::pair<std::size_t, std::size_t>{0, 0} : file_runs.back();

  const ResultsListModel& list = form1_.Results();
  std::optional<std::variant<furnace::RunComparison, furnace::ComparisonTrouble>> outcome;
  std::size_t a_begin = 0, a_end = 0, runs = 0;
  list.ReadPublished([&](const LineStore& lines, std::size_t published,
                         const std::vector<std::size_t>& starts) {
    runs = starts.size();
    if (runs < 1) return;
    // Clamped for the same reason as in CompareWithPreviousRun.
    a_begin = std::min(starts.back(), published);
    a_end = published;
    outcome = furnace::CompareRuns(
        furnace::RunLines{a_end - a_begin, [&lines, a_begin](std::size_t i) { return lines[a_begin + i]; }},
        saved->Lines(f_begin, f_end));
  });
  if (runs < 1) {
    Fail(QStringLiteral("Сравнивать нечего: в списке ещё нет расчёта."));
    return false;
  }
  if (const auto* trouble = std::get_if<furnace::ComparisonTrouble>(&*outcome)) {
    const QString where = trouble->in_a ? QStringLiteral("строка %1 расчёта").arg(trouble->line + 1)
                                        : QStringLiteral("строка %1 файла").arg(f_begin + trouble->line + 1);
    form1_.Messages().ShowMessage(this, furnace::ApplicationTitle(),
                                  QStringLiteral("Файл %1 не сравнить: %2 — %3")
                                      .arg(path, where, QString::fromStdString(trouble->reason)),
                                  MessagePresenter::Icon::Stop);
    return false;
  }
  // Members change only from here on, after the last failure exit.
  file_ = saved;
  const ResultsListModel* model = &list;
  a_ = ComparedRun{QStringLiteral("расчёт %1").arg(runs), a_end - a_begin,
                   [model, a_begin](std::size_t i) { return LineOfList(*model, a_begin + i); }};
  const std::size_t begin = f_begin;
  QString name = QFileInfo(path).fileName();
  name += saved->encoding() == furnace::SavedReport::Encoding::Utf8 ? QStringLiteral(" (UTF-8)")
                                                                     : QStringLiteral(" (Windows-1251)");
  if (file_runs.size() > 1)
    name += QStringLiteral(", последний из %1 расчётов файла").arg(file_runs.size());
  // The function holds its own share of the report, so the view returned by operator[] has its
  // storage behind it. The bytes are decoded as UTF-8 whichever encoding the name mentions, so the
  // report must hand out UTF-8.
  b_ = ComparedRun{name, f_end - f_begin, [file = file_, begin](std::size_t i) {
                     const std::string_view l = (*file)[begin + i];
                     return QString::fromUtf8(l.data(), static_cast<qsizetype>(l.size()));
                   }};
  Show(std::get<furnace::RunComparison>(*outcome));
  return true;
}

void RunComparisonWindow::CompareWithFileFromDialog() {
  QString folder = furnace::LastResultsFolder();
  if (folder.isEmpty()) folder = QDir::currentPath();
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Сравнить с файлом результатов"),
                                                    folder, QStringLiteral("Результаты (*.txt);;Все файлы (*)"));
  // An empty path means that the user cancelled; the present comparison then stays. The returned
  // bool is not needed, as CompareWithFile shows its own messages.
  if (!path.isEmpty()) CompareWithFile(path);
}

// Call it only after a_ and b_ are set: the summary takes the names and counts from them. The
// result is copied, for ShowSection to use later.
void RunComparisonWindow::Show(const furnace::RunComparison& result) {
  result_ = result;
  const char separator = form1_.DecimalSeparator();
  auto number = [separator](double v) {
    // A difference that is infinite or not a number is shown as the infinity sign and does not
    // reach the formatter.
    if (!std::isfinite(v)) return QStringLiteral("∞");
    return QString::fromStdString(furnace::FormatGeneralNumber(v, separator));
  };
  const int differing = result.DifferingSections();
  summary_->setText(
      (differing == 0 ? QStringLiteral("Первый: %1 (%2 строк). Второй: %3 (%4 строк). Все секции совпадают.")
                      : QStringLiteral("Первый: %1 (%2 строк). Второй: %3 (%4 строк). Различаются секций: %5 из 42."))
          .arg(a_.name)
          .arg(a_.count)
          .arg(b_.name)
          .arg(b_.count)
          .arg(differing));
  sections_->setRowCount(static_cast<int>(result.sections.size()));
  for (int r = 0; r < static_cast<int>(result.sections.size()); ++r) {
    const furnace::SectionComparison& s = result.sections[static_cast<std::size_t>(r)];
    // The largest differences need at least one pair of lines. With 0 lines against 5 both cells
    // stay empty, where a number would suggest that something had been measured.
    const bool pairs = std::min(s.ALines(), s.BLines()) > 0;
    // In the order of the header labels. first_difference counts from 0 and is shown from 1, so it
    // matches the number column of the side-by-side dialog. Zero counts are left blank.
    const QString cells[] = {
        QString::number(s.section),
        s.identical ? QStringLiteral("совпадает") : QStringLiteral("различается"),
        QString::number(s.ALines()),
        QString::number(s.BLines()),
        s.identical ? QString() : QString::number(s.first_difference + 1),
        s.only_in_a > 0 ? QString::number(s.only_in_a) : QString(),
        s.only_in_b > 0 ? QString::number(s.only_in_b) : QString(),
        pairs && !s.identical ? number(s.largest_source_difference) : QString(),
        pairs && !s.identical ? number(s.largest_time_difference) : QString(),
    };
    for (int c = 0; c < 9; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      if (!s.identical) item->setBackground(kDiffers);
      // The table takes ownership of the item and deletes the one it replaces, so refilling it
      // does not leak.
      sections_->setItem(r, c, item);
    }
  }
}

// Sections count from 1 and are looked up at section - 1, which relies on the result keeping them
// in order of number. Without a comparison, or outside the range, it returns null. Each call opens
// another dialog.
QDialog* RunComparisonWindow::ShowSection(int section) {
  if (!result_ || section < 1 || section > static_cast<int>(result_->sections.size())) return nullptr;
  auto* dialog = new SideBySideDialog(a_, b_, result_->sections[static_cast<std::size_t>(section - 1)], this);
  // The dialog deletes itself when closed, so a caller must not use the returned pointer after
  // that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  return dialog;
}
