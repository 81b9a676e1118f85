#pragma once
// The window "Серия расчётов": one constant (S, K, A, or D, L, T of one
// section or of every section) over a list or a range of values, each value
// a whole run of the 42 sections from the mode counter the main window's next
// run would start from, the runs spread over the cores. A table and a chart
// of one section against the value, CSV, progress and "Прервать"; a variant
// can be put into the constants windows, or run in the main window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QWidget>

#include "engine/constants/field_text_table.h"
#include "engine/study/parameter_study.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class TForm1;
class TForm2;
class TForm3;
QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

class ParameterStudyWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own in front of `form1`; the constants are read from,
  // and a variant put into, `form2` and `form3`.
  ParameterStudyWindow(TForm1& form1, TForm2& form2, TForm3& form3);
  ~ParameterStudyWindow() override;

  // The study as the fields give it: the constant's name ("K", "D5", "T")
  // and the list.
  QString ParameterName() const;
  bool StudyActive() const { return worker_.joinable(); }
  // The variants done so far, in order.
  const std::vector<furnace::StudyVariant>& Variants() const { return variants_; }
  // Writes the study's CSV (the furnace-cli --sweep format) to `path`;
  // returns why it could not, if it could not.
  std::optional<QString> SaveCsvFile(const QString& path) const;

  QLineEdit* ValuesEdit() const { return values_; }
  QTableWidget* Table() const { return table_; }
  QChartView* ChartView() const { return view_; }

 public slots:
  void StartClick();  // "Считать серию"
  void StopClick();   // "Прервать"
  void SaveCsvClick();
  // The selected variant's texts into the constants windows ("Открыть как
  // константы"), and that and "считать" in the main window.
  void OpenVariantClick();
  void RunVariantClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateWidgets();
  void CreateConnections();
  void TakeDone();
  void Finished();
  void ShowSection();
  void AppendRow(const furnace::StudyVariant& variant);
  void UpdateChart();
  void UpdateState();
  int SelectedVariant() const;
  void JoinWorker();

  TForm1& form1_;
  TForm2& form2_;
  TForm3& form3_;

  QComboBox* constant_ = nullptr;
  QSpinBox* constant_section_ = nullptr;
  QLineEdit* values_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* save_csv_ = nullptr;
  QPushButton* open_variant_ = nullptr;
  QPushButton* run_variant_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* note_ = nullptr;
  QSpinBox* section_ = nullptr;
  QComboBox* measure_ = nullptr;
  QTableWidget* table_ = nullptr;
  QChartView* view_ = nullptr;
  QTimer* poll_ = nullptr;

  // The study on show: its constants, values, decimal separator and results.
  furnace::FieldTextTable base_;
  std::optional<furnace::StudyParameter> parameter_;
  std::vector<std::string> values_texts_;
  char separator_ = '.';
  std::int32_t mode_index_ = 0;
  std::vector<furnace::StudyVariant> variants_;

  // The study's thread hands its variants over through `done_`.
  std::thread worker_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> worker_ended_{false};
  std::mutex mutex_;
  std::vector<furnace::StudyVariant> done_;
};

// Adds "Вид" -> "Серия расчётов…" to `form1`'s menu; the window is made on
// first use and owned by `form1`.
void AddParameterStudyCommand(TForm1& form1, TForm2& form2, TForm3& form3);
