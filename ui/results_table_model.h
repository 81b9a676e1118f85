#pragma once
// The rows of the window "Результаты": one per line of the results list, with
// its run, section, place in the section, source and time. A view over the
// list's own store: beside the lines it keeps their numbers (24 bytes a
// line) and the order of the rows shown (4 bytes a row), so it opens, sorts
// and filters millions of lines quickly.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "results/results_index.h"
#include "results/results_table.h"

class ResultsListModel;

class ResultsTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Reads `list`'s lines; the numbers are shown with the decimal separator
  // that `separator` gives at the time.
  ResultsTableModel(ResultsListModel& list, std::function<char()> separator, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Sorts the rows by a column; ties stay in list order. The rows stay
  // where they are and show other lines (dataChanged, not a reset).
  void sort(int column, Qt::SortOrder order) override;

  // Takes in the lines published since the last call and runs begun since.
  void Refresh();
  // While inactive (its window hidden) the model takes in nothing, so a
  // sorted table is not put in order again at every batch of a long run;
  // becoming active takes in everything at once. Active from the start.
  void SetActive(bool active);
  void SetFilter(const furnace::ResultsFilter& filter);
  const furnace::ResultsFilter& Filter() const { return table_.Filter(); }

  // The text of a cell, as shown: the numbers whole, with the current
  // decimal separator.
  QString CellText(int row, int column) const;
  // The list line shown in `row`.
  std::size_t LineOfRow(int row) const { return table_.LineOfRow(static_cast<std::size_t>(row)); }
  // Every list line in the index.
  std::size_t LineCount() const { return index_.size(); }
  int RunCount() const { return index_.RunCount(); }
  std::vector<furnace::SectionSummary> Summary() const { return table_.Summary(); }

  // The CSV text of the header and of every row shown, in order: fields
  // separated by ";" when the decimal separator is "," (else ","), no line
  // ends. Line 0 is the header.
  std::size_t CsvLineCount() const { return table_.RowCount() + 1; }
  std::string CsvLine(std::size_t i) const;

  // The number as the table shows it.
  QString NumberText(double value) const;

  // Bytes of the numbers and the row order.
  std::size_t AllocatedBytes() const { return index_.AllocatedBytes() + table_.AllocatedBytes(); }

 signals:
  // The runs or the lines behind the rows have changed.
  void Refreshed();

 private:
  ResultsListModel& list_;
  std::function<char()> separator_;
  furnace::ResultsIndex index_;
  furnace::ResultsTable table_;
  bool active_ = true;
};
