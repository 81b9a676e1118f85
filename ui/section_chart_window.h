#pragma once
// The window "Температуры секции": one section of the last run as a chart,
// computed again from the texts that run read. It shows every heating point's
// temperature over the steps, T zad and the switch-on events; a section
// selector, the section's constants, zoom, tooltips with exact values, and
// saving of the picture (PNG, SVG) and of the data (CSV).

#include <cstdint>
#include <memory>
#include <optional>

#include <QWidget>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_recording.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

namespace furnace {
class SectionChart;
}

class SectionChartWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own (with `parent` as its owner, in front of it).
  explicit SectionChartWindow(QWidget* parent = nullptr);
  ~SectionChartWindow() override;

  // The run the window shows from now on: the texts it read, the mode
  // counter at its start and its decimal separator. Section `section`
  // (clamped to 1..42; 0 keeps the chosen one) is computed again. Before the
  // first call the window says there is no run.
  void ShowRun(const furnace::FieldTextTable& texts, std::int32_t mode_index,
               char decimal_separator, int section = 0);
  // Shows section `section` (clamped to 1..42) of the run.
  void SelectSection(int section);
  int Section() const;

  // The recording on show; null before the first run.
  const furnace::SectionRecording* Recording() const;
  // The chart's series and axes; null before the first run.
  const furnace::SectionChart* Chart() const { return chart_.get(); }
  QChartView* ChartView() const { return view_; }
  QListWidget* PointList() const { return points_; }
  QLabel* ConstantsLabel() const { return constants_; }
  QLabel* OutcomeLabel() const { return outcome_; }

  // Writes the history and events of the section on show as CSV (see
  // SectionHistoryCsv) through AtomicFileWriter: a regular file or a new
  // name only, replaced only once all is written. Returns why it could not,
  // if it could not.
  std::optional<QString> SaveDataFile(const QString& path) const;
  // Writes the chart as shown, with the constants as its title: SVG for a
  // name ending in ".svg", PNG otherwise.
  std::optional<QString> SavePictureFile(const QString& path) const;

 public slots:
  void SaveImageClick();  // "Сохранить изображение…"
  void SaveDataClick();   // "Сохранить данные…"
  void ZoomResetClick();  // "Исходный масштаб"

 private:
  void CreateWidgets();
  void CreateConnections();
  void Recompute();
  void ShowRecording();
  void PointToggled(QListWidgetItem* item);
  void ShowPoint(int j, bool shown);
  void RefreshEventMarkers();
  void ConnectTooltips();
  QString PictureTitle() const;
  void ShowFailure(const QString& what, const QString& why);

  QSpinBox* section_box_ = nullptr;
  QPushButton* zoom_reset_ = nullptr;
  QPushButton* save_image_ = nullptr;
  QPushButton* save_data_ = nullptr;
  QLabel* constants_ = nullptr;
  QLabel* outcome_ = nullptr;
  QChartView* view_ = nullptr;
  QListWidget* points_ = nullptr;

  std::optional<furnace::FieldTextTable> texts_;
  std::int32_t mode_index_ = 0;
  char decimal_separator_ = '.';
  std::optional<furnace::SectionRecording> recording_;
  std::unique_ptr<furnace::SectionChart> chart_;
  std::vector<bool> point_shown_;
};
