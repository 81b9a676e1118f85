#pragma once
// The window "Сравнение расчётов": the last run of the results list against
// the run before it, or against a results file saved earlier, section by
// section. A double click on a section shows both runs' lines of it side by
// side with the differing lines marked.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QString>
#include <QWidget>

#include "results/run_comparison.h"

class QLabel;
class QTableWidget;
class TForm1;

namespace furnace {
class SavedReport;
}

// One of the two runs compared: its name and its lines (as the list shows
// them), valid while the window shows the comparison.
struct ComparedRun {
  QString name;
  std::size_t count = 0;
  std::function<QString(std::size_t)> line;
};

class RunComparisonWindow : public QWidget {
  Q_OBJECT

 public:
  explicit RunComparisonWindow(TForm1& form1);
  ~RunComparisonWindow() override;

  // Compares the last run with the one before it; false (and the reason in
  // the window) when the list holds fewer than two runs.
  bool CompareWithPreviousRun();
  // Compares the last run with the last run of the results file at `path`;
  // false when the file cannot be read or is no results file (a box says so).
  bool CompareWithFile(const QString& path);
  void CompareWithFileFromDialog();

  const std::optional<furnace::RunComparison>& Result() const { return result_; }
  QTableWidget* Sections() const { return sections_; }
  QLabel* Summary() const { return summary_; }
  // Shows section `section`'s lines of both runs side by side (a modal-less
  // dialog, returned for tests).
  QDialog* ShowSection(int section);

 private:
  void Show(const furnace::RunComparison& result);
  void Fail(const QString& text);

  TForm1& form1_;
  QLabel* summary_ = nullptr;
  QTableWidget* sections_ = nullptr;
  std::optional<furnace::RunComparison> result_;
  ComparedRun a_;
  ComparedRun b_;
  std::shared_ptr<furnace::SavedReport> file_;
};

// Two sections' lines side by side: row k holds the k-th line of each, the
// rows whose lines differ (or that only one run has) marked.
class SideBySideDialog : public QDialog {
  Q_OBJECT

 public:
  SideBySideDialog(const ComparedRun& a, const ComparedRun& b, const furnace::SectionComparison& section,
                   QWidget* parent);
};
