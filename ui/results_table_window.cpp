/*
 * Builds the window that filters, searches, copies and saves the results table, with a second tab
 * of figures per section. ApplyFilter reads the fields into one filter and hands it to the model;
 * the model's Refreshed signal then brings the run list, the status line and, when its tab is
 * open, the summary up to date. Showing and hiding the window switches the model's intake of new
 * lines on and off. Search, copying and CSV work on the rows the model shows, in their present
 * order.
 */
#include "ui/results_table_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "report_file/report_file_writer.h"
#include "results/report_line_fields.h"
#include "ui/Unit1.h"
#include "ui/application_title.h"
#include "ui/file_failure_text.h"
#include "ui/message_presenter.h"
#include "ui/results_list_model.h"
#include "ui/results_table_model.h"

using furnace::ResultsColumn;

ResultsTableWindow::ResultsTableWindow(TForm1& form1) : QWidget(&form1, Qt::Window), form1_(form1) {
  setObjectName(QStringLiteral("ResultsTableWindow"));
  setWindowTitle(QStringLiteral("Результаты"));
  // The model has to exist before CreateControls, which gives it to the table view. The separator
  // is asked of form1 at each use, not kept.
  model_ = new ResultsTableModel(
      form1.Results(), [&form1] { return form1.DecimalSeparator(); }, this);
  CreateControls();
  // Connected after CreateControls because the handler uses the controls. What the model took in
  // while it was being built is covered by the two direct calls that follow.
  connect(model_, &ResultsTableModel::Refreshed, this, [this] {
    UpdateRuns();
    UpdateStatus();
    if (tabs_->currentWidget() == summary_) UpdateSummary();
  });
  UpdateRuns();
  UpdateStatus();
  // Columns totalling 900 pixels give a window 960 wide; columns totalling 500 give the minimum of
  // 640.
  int width = 60;
  for (int c = 0; c < furnace::kResultsColumnCount; ++c) width += table_->columnWidth(c);
  resize(std::max(640, width), 560);
}

void ResultsTableWindow::showEvent(QShowEvent* event) {
  // Takes in at once what was published while the window was hidden. The model is active from its
  // construction, so the first show finds it already following the list.
  model_->SetActive(true);
  QWidget::showEvent(event);
}

void ResultsTableWindow::hideEvent(QHideEvent* event) {
  model_->SetActive(false);
  QWidget::hideEvent(event);
}

// The widgets and actions get this window or one of its children as parent, so Qt deletes them
// with it and nothing is freed by hand.
void ResultsTableWindow::CreateControls() {
  auto* layout = new QVBoxLayout(this);

  auto* filter = new QGridLayout;
  run_ = new QComboBox(this);
  run_->setObjectName(QStringLiteral("RunFilter"));
  sections_ = new QLineEdit(this);
  sections_->setObjectName(QStringLiteral("SectionFilter"));
  sections_->setPlaceholderText(QStringLiteral("все, или 2, или 1-3, 7"));
  value_column_ = new QComboBox(this);
  value_column_->setObjectName(QStringLiteral("ValueColumn"));
  // The item data carries the column number that ApplyFilter reads back, so the filter depends
  // neither on the item's text nor on its place in the box.
  value_column_->addItem(QStringLiteral("Источник"), int(ResultsColumn::Source));
  value_column_->addItem(QStringLiteral("Включился"), int(ResultsColumn::Time));
  minimum_ = new QLineEdit(this);
  minimum_->setObjectName(QStringLiteral("MinimumFilter"));
  maximum_ = new QLineEdit(this);
  maximum_->setObjectName(QStringLiteral("MaximumFilter"));
  auto* apply = new QPushButton(QStringLiteral("Применить"), this);
  apply->setObjectName(QStringLiteral("ApplyFilter"));
  auto* clear = new QPushButton(QStringLiteral("Сбросить"), this);
  clear->setObjectName(QStringLiteral("ClearFilter"));
  filter->addWidget(new QLabel(QStringLiteral("Расчёт:"), this), 0, 0);
  filter->addWidget(run_, 0, 1);
  filter->addWidget(new QLabel(QStringLiteral("Секции:"), this), 0, 2);
  filter->addWidget(sections_, 0, 3, 1, 3);
  filter->addWidget(apply, 0, 6);
  filter->addWidget(value_column_, 1, 0, 1, 2);
  filter->addWidget(new QLabel(QStringLiteral("от"), this), 1, 2, Qt::AlignRight);
  filter->addWidget(minimum_, 1, 3);
  filter->addWidget(new QLabel(QStringLiteral("до"), this), 1, 4);
  filter->addWidget(maximum_, 1, 5);
  filter->addWidget(clear, 1, 6);
  filter->setColumnStretch(3, 1);
  filter->setColumnStretch(5, 1);
  layout->addLayout(filter);

  auto* find_row = new QHBoxLayout;
  find_ = new QLineEdit(this);
  find_->setObjectName(QStringLiteral("FindText"));
  auto* find_next = new QPushButton(QStringLiteral("Найти далее"), this);
  find_next->setObjectName(QStringLiteral("FindNext"));
  find_row->addWidget(new QLabel(QStringLiteral("Найти:"), this));
  find_row->addWidget(find_, 1);
  find_row->addWidget(find_next);
  layout->addLayout(find_row);

  tabs_ = new QTabWidget(this);
  table_ = new QTableView(tabs_);
  table_->setObjectName(QStringLiteral("ResultsTable"));
  table_->setModel(model_);
  // Rows shown in list order until a header is clicked.
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Enabling sorting sorts at once by the header's indicator, so the indicator has to be set to -1
  // first; the model ignores that column.
  table_->setSortingEnabled(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  // A vertical header lays out every row; millions of them stay quick
  // without it.
  table_->verticalHeader()->hide();
  // Though hidden, this header still sets the height of the rows.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->setWordWrap(false);
  // The numbers whole: the columns are as wide as the longest number text.
  table_->setTextElideMode(Qt::ElideNone);
  const int number_width =
      table_->fontMetrics().horizontalAdvance(QStringLiteral("-0,000999999999999999E-300")) + 16;
  const int count_width = table_->fontMetrics().horizontalAdvance(QStringLiteral("№ в секции000")) + 16;
  // If count_width is 120, columns 0 and 1 get 90 pixels and column 2, whose title was measured,
  // gets the full 120. From Source on, columns get number_width, and the last one also stretches
  // with the window.
  for (int c = 0; c < furnace::kResultsColumnCount; ++c)
    table_->setColumnWidth(c, c >= int(ResultsColumn::Source) ? number_width : (c == 2 ? count_width : count_width * 3 / 4));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Single cells can be selected, so a selection may have gaps; SelectionText allows for them.
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // The context menu is made of the actions added to the table further down, in the order they are
  // added.
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  tabs_->addTab(table_, QStringLiteral("Строки"));

  summary_ = new QTableWidget(0, 6, tabs_);
  summary_->setObjectName(QStringLiteral("SectionSummary"));
  summary_->setHorizontalHeaderLabels({QStringLiteral("Секция"), QStringLiteral("Строк"),
                                       QStringLiteral("Первое включение"),
                                       QStringLiteral("Последнее включение"),
                                       QStringLiteral("Наименьший источник"),
                                       QStringLiteral("Наибольший источник")});
  summary_->verticalHeader()->hide();
  summary_->verticalHeader()->setDefaultSectionSize(summary_->fontMetrics().height() + 4);
  summary_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  summary_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tabs_->addTab(summary_, QStringLiteral("По секциям"));
  layout->addWidget(tabs_, 1);

  auto* bottom = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Status"));
  auto* copy = new QPushButton(QStringLiteral("Копировать"), this);
  copy->setObjectName(QStringLiteral("CopySelection"));
  auto* save = new QPushButton(QStringLiteral("Сохранить CSV…"), this);
  save->setObjectName(QStringLiteral("SaveCsv"));
  bottom->addWidget(status_, 1);
  bottom->addWidget(copy);
  bottom->addWidget(save);
  layout->addLayout(bottom);

  auto* copy_action = new QAction(QStringLiteral("Копировать"), table_);
  copy_action->setShortcut(QKeySequence::Copy);
  // Limits the shortcut to the table having the focus, so that the same keys in the edit fields
  // still act on the text there.
  copy_action->setShortcutContext(Qt::WidgetShortcut);
  auto* select_all = new QAction(QStringLiteral("Выделить всё"), table_);
  select_all->setShortcut(QKeySequence::SelectAll);
  select_all->setShortcutContext(Qt::WidgetShortcut);
  auto* save_action = new QAction(QStringLiteral("Сохранить CSV…"), table_);
  table_->addAction(copy_action);
  table_->addAction(select_all);
  table_->addAction(save_action);
  // Added to the window with the default shortcut context, so it works while a field or the table
  // has the focus. The standard FindNext key differs between platforms, hence F3 beside it.
  auto* find_action = new QAction(this);
  find_action->setShortcuts({QKeySequence::FindNext, QKeySequence(Qt::Key_F3)});
  addAction(find_action);
  auto* find_focus = new QAction(this);
  find_focus->setShortcut(QKeySequence::Find);
  addAction(find_focus);

  connect(apply, &QPushButton::clicked, this, &ResultsTableWindow::ApplyFilter);
  connect(clear, &QPushButton::clicked, this, &ResultsTableWindow::ClearFilter);
  for (QLineEdit* edit : {sections_, minimum_, maximum_})
    connect(edit, &QLineEdit::returnPressed, this, &ResultsTableWindow::ApplyFilter);
  // `activated` comes from a choice by the user and not from setCurrentIndex, so UpdateRuns and
  // ClearFilter can set the index without applying the filter.
  connect(run_, &QComboBox::activated, this, &ResultsTableWindow::ApplyFilter);
  connect(find_next, &QPushButton::clicked, this, [this] { FindNext(find_->text()); });
  connect(find_, &QLineEdit::returnPressed, this, [this] { FindNext(find_->text()); });
  connect(find_action, &QAction::triggered, this, [this] { FindNext(find_->text()); });
  connect(find_focus, &QAction::triggered, this, [this] {
    find_->setFocus();
    find_->selectAll();
  });
  connect(copy, &QPushButton::clicked, this, &ResultsTableWindow::CopySelection);
  connect(copy_action, &QAction::triggered, this, &ResultsTableWindow::CopySelection);
  connect(select_all, &QAction::triggered, table_, &QTableView::selectAll);
  connect(save, &QPushButton::clicked, this, &ResultsTableWindow::SaveCsvWithDialog);
  connect(save_action, &QAction::triggered, this, &ResultsTableWindow::SaveCsvWithDialog);
  // After a sort the selected places hold other lines.
  connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, table_,
          [this] { table_->clearSelection(); });
  // The summary is not kept up to date while its tab is closed, so opening the tab has to rebuild
  // it.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    if (tabs_->currentWidget() == summary_) UpdateSummary();
  });
}

void ResultsTableWindow::UpdateRuns() {
  const int runs = model_->RunCount();
  // The box holds one item per run after the "все" item at index 0, so an item's index equals its
  // run number. With an unchanged number of runs the box is left as it is.
  if (run_->count() == runs + 1) return;
  const int chosen = run_->currentIndex();
  run_->clear();
  run_->addItem(QStringLiteral("все"), 0);
  for (int r = 1; r <= runs; ++r) run_->addItem(QString::number(r), r);
  // clear() loses the current index, so the earlier choice is put back. On the first call it is
  // -1, which the clamp turns into 0, all runs.
  run_->setCurrentIndex(std::clamp(chosen, 0, runs));
}

void ResultsTableWindow::UpdateStatus() {
  QString text = QStringLiteral("Показано строк: %1 из %2").arg(model_->rowCount()).arg(model_->LineCount());
  // A filter problem hides the row count, also when new lines arrive, until ApplyFilter runs again
  // and clears it.
  if (!filter_problem_.isEmpty()) text = filter_problem_;
  status_->setText(text);
}

// Bit n stands for section n: "1-3, 7" sets bits 1, 2, 3 and 7. Overlapping items do no harm, but
// an empty item, as after the comma in "2,", makes the whole text unreadable.
std::optional<std::bitset<43>> ResultsTableWindow::SectionsOfText(const QString& text) {
  std::bitset<43> sections;
  const QString trimmed = text.trimmed();
  // Sets bit 0 as well, which a typed list cannot do because its numbers start at 1.
  if (trimmed.isEmpty()) return std::bitset<43>().set();
  static const QRegularExpression kItem(QStringLiteral("^\\s*(\\d+)\\s*(?:[-–]\\s*(\\d+)\\s*)?$"));
  for (const QString& item : trimmed.split(QRegularExpression(QStringLiteral("[,;]")))) {
    const QRegularExpressionMatch m = kItem.match(item);
    if (!m.hasMatch()) return std::nullopt;
    // A number too large for int reads as 0. As `from` it then fails the lower limit, and as `to`
    // it is less than `from`, so the range check refuses it either way.
    const int from = m.captured(1).toInt();
    const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
    if (from < 1 || to > 42 || from > to) return std::nullopt;
    for (int n = from; n <= to; ++n) sections.set(static_cast<std::size_t>(n));
  }
  return sections;
}

// Changes the model's filter only after every field has been read. At the first field that does
// not read it returns with its message, and the table keeps the rows of the previous filter.
bool ResultsTableWindow::ApplyFilter() {
  furnace::ResultsFilter filter;
  filter.run = run_->currentData().toInt();
  const auto sections = SectionsOfText(sections_->text());
  // Cleared before the checks, so that an old message does not outlive a corrected field.
  filter_problem_.clear();
  if (!sections) {
    filter_problem_ = QStringLiteral("Секции: номера от 1 до 42, например 2 или 1-3, 7");
    UpdateStatus();
    return false;
  }
  filter.sections = *sections;
  filter.value_column = static_cast<ResultsColumn>(value_column_->currentData().toInt());
  // Each field is paired with a pointer to its bound in `filter`, so both go through the same
  // steps. An empty field leaves its bound as the filter was constructed.
  for (auto [edit, bound] : {std::pair{minimum_, &filter.minimum}, std::pair{maximum_, &filter.maximum}}) {
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) continue;
    *bound = furnace::ParseReportNumber(text.toStdString());
    if (!*bound) {
      filter_problem_ = QStringLiteral("Не число: %1").arg(text);
      UpdateStatus();
      return false;
    }
  }
  model_->SetFilter(filter);
  UpdateStatus();
  return true;
}

// Setting the fields from code sets off none of the signals that apply the filter, so it is
// applied once, at the end. The choice of value column is kept.
void ResultsTableWindow::ClearFilter() {
  run_->setCurrentIndex(0);
  sections_->clear();
  minimum_->clear();
  maximum_->clear();
  ApplyFilter();
}

bool ResultsTableWindow::FindNext(const QString& text) {
  if (text.isEmpty() || model_->rowCount() == 0) return false;
  const int rows = model_->rowCount();
  // Starts after the current row and wraps by the remainder. With 5 rows and row 3 current, the
  // order is 4, 0, 1, 2, 3: the current row comes last, so a sole match is found again.
  const int start = table_->currentIndex().isValid() ? table_->currentIndex().row() + 1 : 0;
  for (int k = 0; k < rows; ++k) {
    const int row = (start + k) % rows;
    for (int c = 0; c < model_->columnCount(); ++c) {
      // The first matching cell of a row ends the search, and the next search starts on the
      // following row, so other matches in the same row are passed over.
      if (!model_->CellText(row, c).contains(text, Qt::CaseInsensitive)) continue;
      const QModelIndex found = model_->index(row, c);
      table_->setCurrentIndex(found);
      table_->scrollTo(found);
      return true;
    }
  }
  // Written straight to the label, so the next UpdateStatus replaces it.
  status_->setText(QStringLiteral("Не найдено: %1").arg(text));
  return false;
}

// Spans the selected rows and columns as one grid and leaves unselected cells empty, so the
// columns stay aligned. Cells a at (0, 1) and b at (2, 3) give "a\t\n\tb\n". The sets put rows and
// columns in table order, whatever order they were selected in.
QString ResultsTableWindow::SelectionText() const {
  const QItemSelection selection = table_->selectionModel()->selection();
  std::set<int> rows;
  std::set<int> columns;
  for (const QItemSelectionRange& range : selection) {
    for (int r = range.top(); r <= range.bottom(); ++r) rows.insert(r);
    for (int c = range.left(); c <= range.right(); ++c) columns.insert(c);
  }
  QString text;
  for (int r : rows) {
    bool first = true;
    for (int c : columns) {
      if (!first) text += QLatin1Char('\t');
      first = false;
      if (table_->selectionModel()->isSelected(model_->index(r, c))) text += model_->CellText(r, c);
    }
    text += QLatin1Char('\n');
  }
  return text;
}

void ResultsTableWindow::CopySelection() { QApplication::clipboard()->setText(SelectionText()); }

bool ResultsTableWindow::SaveCsv(const QString& path) {
  // Declared outside the callback because the returned view points into it. The next call
  // overwrites it, so a view is good only until then.
  std::string line;
  const furnace::FileWriteResult written = furnace::WriteReportFile(
      QFile::encodeName(path).toStdString(), model_->CsvLineCount(),
      [&](std::size_t i) {
        line = model_->CsvLine(i);
        return std::string_view(line);
      },
      furnace::ReportEncoding::Utf8Lf);
  if (written.ok()) return true;
  form1_.Messages().ShowMessage(this, furnace::ApplicationTitle(), furnace::FileFailureText(written, path),
                                furnace::FileFailureIsError(written) ? MessagePresenter::Icon::Stop
                                                                     : MessagePresenter::Icon::None);
  return false;
}

void ResultsTableWindow::SaveCsvWithDialog() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить таблицу"),
                                                    QDir::current().filePath(QStringLiteral("results.csv")),
                                                    QStringLiteral("CSV (*.csv)"));
  // An empty path means the dialog was cancelled. The result of SaveCsv can be dropped, as it has
  // already shown a failure itself.
  if (!path.isEmpty()) SaveCsv(path);
}

void ResultsTableWindow::UpdateSummary() {
  const std::vector<furnace::SectionSummary> summary = model_->Summary();
  // Rows beyond the new count are removed together with their items.
  summary_->setRowCount(static_cast<int>(summary.size()));
  for (int r = 0; r < static_cast<int>(summary.size()); ++r) {
    const furnace::SectionSummary& s = summary[static_cast<std::size_t>(r)];
    // The order must match the six column labels set in CreateControls.
    const QString cells[] = {QString::number(s.section), QString::number(s.lines),
                             model_->NumberText(s.first_time), model_->NumberText(s.last_time),
                             model_->NumberText(s.smallest_source), model_->NumberText(s.largest_source)};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the new item and deletes the one it replaces, so repeated
      // updates do not pile up items.
      summary_->setItem(r, c, item);
    }
  }
}
