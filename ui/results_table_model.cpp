/*
 * Presents the numbers of the published list lines as a table that can be sorted and filtered, and
 * as CSV text. Refresh copies what is new in the list into index_, lets table_ update the rows
 * shown, and then reports a reset or added rows to the views. Cell text is not stored: a row is
 * turned into a line number, and the text is made from that line's entry in index_.
 */
#include "ui/results_table_model.h"

#include <cmath>

#include "engine/numbers/general_number_format.h"
#include "ui/line_store.h"
#include "ui/results_list_model.h"

using furnace::ResultsColumn;

namespace {

// Looked up by column number, so the order must follow ResultsColumn and there must be
// kResultsColumnCount entries.
const char* const kHeaders[] = {"Расчёт", "Секция", "№ в секции", "Источник", "Включился"};

}  // namespace

ResultsTableModel::ResultsTableModel(ResultsListModel& list, std::function<char()> separator,
                                     QObject* parent)
    : QAbstractTableModel(parent), list_(list), separator_(std::move(separator)), table_(index_) {
  // Takes in the lines published before this model existed; later ones come through the list's
  // signals.
  Refresh();
  table_.SetFilter(furnace::ResultsFilter{});
  connect(&list_, &QAbstractItemModel::rowsInserted, this, &ResultsTableModel::Refresh);
  connect(&list_, &ResultsListModel::RunStarted, this, &ResultsTableModel::Refresh);
}

void ResultsTableModel::SetActive(bool active) {
  active_ = active;
  if (active_) Refresh();
}

void ResultsTableModel::Refresh() {
  // Nothing is lost by leaving here, because a later call passes the whole published count and all
  // run starts.
  if (!active_) return;
  // Noted before the read, so that a run which has no lines yet still leads to Refreshed().
  const int runs = index_.RunCount();
  list_.ReadPublished([this](const LineStore& lines, std::size_t published,
                             const std::vector<std::size_t>& run_starts) {
    index_.SetRunStarts(run_starts);
    index_.Extend(published, [&lines](std::size_t i) { return lines[i]; });
  });
  const std::size_t before = table_.RowCount();
  const bool moved = table_.Update();
  // When Update() returns false, growth is reported as rows added at the end: going from 10 rows
  // to 13 announces rows 10 to 12.
  if (moved) {
    beginResetModel();
    endResetModel();
  } else if (table_.RowCount() > before) {
    beginInsertRows(QModelIndex(), static_cast<int>(before), static_cast<int>(table_.RowCount()) - 1);
    endInsertRows();
  }
  if (moved || table_.RowCount() != before || runs != index_.RunCount()) emit Refreshed();
}

void ResultsTableModel::SetFilter(const furnace::ResultsFilter& filter) {
  beginResetModel();
  table_.SetFilter(filter);
  endResetModel();
  emit Refreshed();
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.RowCount());
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : furnace::kResultsColumnCount;
}

QString ResultsTableModel::NumberText(double value) const {
  if (std::isnan(value)) return QStringLiteral("—");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
  return QString::fromStdString(furnace::FormatGeneralNumber(value, separator_()));
}

QString ResultsTableModel::CellText(int row, int column) const {
  const std::size_t line = LineOfRow(row);
  const furnace::IndexedLine& l = index_[line];
  // A line with section 0 shows its run alone; its other cells, and so its CSV fields, are empty.
  switch (static_cast<ResultsColumn>(column)) {
    case ResultsColumn::Run:
      return QString::number(index_.RunOf(line));
    case ResultsColumn::Section:
      return l.section == 0 ? QString() : QString::number(l.section);
    case ResultsColumn::Event:
      return l.section == 0 ? QString() : QString::number(l.event);
    case ResultsColumn::Source:
      return l.section == 0 ? QString() : NumberText(l.source);
    case ResultsColumn::Time:
      return l.section == 0 ? QString() : NumberText(l.time);
  }
  return {};
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column());
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < furnace::kResultsColumnCount)
    return QString::fromUtf8(kHeaders[section]);
  if (orientation == Qt::Vertical) return section + 1;
  return {};
}

void ResultsTableModel::sort(int column, Qt::SortOrder order) {
  // A header that shows no sorting passes column -1, which leaves the present order alone.
  if (column < 0 || column >= furnace::kResultsColumnCount) return;
  // The same number of rows with other contents: a change of every cell,
  // which the views repaint, and no reset or layout change, which would make
  // the views lay out (and map their persistent indexes through) millions
  // of rows again. A selection keeps its places, not its lines.
  table_.Sort(static_cast<ResultsColumn>(column), order == Qt::AscendingOrder);
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

std::string ResultsTableModel::CsvLine(std::size_t i) const {
  const char separator = separator_();
  // The field separator must differ from the decimal one: with a decimal comma, 1,5 stays one
  // field because ";" divides the fields.
  const char field = separator == ',' ? ';' : ',';
  std::string line;
  for (int c = 0; c < furnace::kResultsColumnCount; ++c) {
    if (c > 0) line += field;
    if (i == 0) {
      line += kHeaders[c];
    } else {
      line += CellText(static_cast<int>(i - 1), c).toStdString();
    }
  }
  return line;
}
