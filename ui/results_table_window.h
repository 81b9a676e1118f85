#pragma once
// The window "Результаты": the results list as a table of its numbers, one
// row per line, sorted by any column, filtered by run, sections and a value
// range, searched, copied as tab-separated text and saved as CSV; and a
// summary per section of the rows shown.

#include <optional>

#include <QString>
#include <QWidget>

#include "results/results_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class QTableWidget;
class ResultsListModel;
class ResultsTableModel;
class TForm1;

class ResultsTableWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own in front of `form1`, over its results list.
  explicit ResultsTableWindow(TForm1& form1);

  ResultsTableModel& Model() const { return *model_; }
  QTableView* Table() const { return table_; }

  // Applies the filter fields; false (and a word in the status line) when a
  // field does not read.
  bool ApplyFilter();
  // Selects the next row after the current one whose text holds `text`
  // (case ignored), from the top after the last; false when none does.
  bool FindNext(const QString& text);
  // The selected cells as text: one line per selected row, the selected
  // columns separated by tabs, each line ended by "\n".
  QString SelectionText() const;
  void CopySelection();
  // Writes the rows shown to `path` as CSV (UTF-8, LF) through the safe
  // writer; a failure is shown in a box. True when written.
  bool SaveCsv(const QString& path);

  // The sections a text names: "2", "1-3, 7", "" (every section); nullopt
  // for anything else or a number outside 1..42.
  static std::optional<std::bitset<43>> SectionsOfText(const QString& text);

 protected:
  // The rows follow the list only while the window is shown.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CreateControls();
  void UpdateRuns();
  void UpdateStatus();
  void UpdateSummary();
  void SaveCsvWithDialog();
  void ClearFilter();

  TForm1& form1_;
  ResultsTableModel* model_ = nullptr;
  QComboBox* run_ = nullptr;
  QLineEdit* sections_ = nullptr;
  QComboBox* value_column_ = nullptr;
  QLineEdit* minimum_ = nullptr;
  QLineEdit* maximum_ = nullptr;
  QLineEdit* find_ = nullptr;
  QLabel* status_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTableView* table_ = nullptr;
  QTableWidget* summary_ = nullptr;
  QString filter_problem_;
};
