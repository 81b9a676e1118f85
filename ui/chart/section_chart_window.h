#pragma once
// The window "Температуры секции": one section of the last run as a chart,
// computed again from the texts that run read. It shows every heating point's
// temperature over the steps, T zad and the switch-on events; a section
// selector, the section's constants, zoom, tooltips with exact values, a
// step cursor with every point's value and the events at that step, the
// previous run's curves of the section (dashed) on request, and saving of
// the picture (PNG, SVG, or to the clipboard, at a chosen size) and of the
// data (CSV).

#include <cstdint>
#include <memory>
#include <optional>

#include <QImage>
#include <QSize>
#include <QWidget>

#include "engine/constants/field_text_table.h"
#include "engine/run/section_recording.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTimer;
class SectionRecordingTask;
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
  // Shows section `section` (clamped to 1..42) of the run. The section is
  // computed on a thread of its own: meanwhile the window shows how far it
  // has come and "Прервать", and the recording shown stays the last one.
  void SelectSection(int section);
  int Section() const;

  // True while a section is being computed.
  bool Computing() const { return task_ != nullptr; }
  // Waits, handling events, until no section is being computed or
  // `timeout_ms` has passed; true when none is.
  bool WaitForRecording(int timeout_ms = 60000);

  // The recording on show; null before the first run.
  const furnace::SectionRecording* Recording() const;
  // The chart's series and axes; null before the first run.
  const furnace::SectionChart* Chart() const { return chart_.get(); }
  QChartView* ChartView() const { return view_; }
  QListWidget* PointList() const { return points_; }
  QLabel* ConstantsLabel() const { return constants_; }
  QLabel* OutcomeLabel() const { return outcome_; }
  QLabel* ProgressLabel() const { return progress_; }

  // Writes the history and events of the section on show as CSV (see
  // SectionHistoryCsv) through AtomicFileWriter: a regular file or a new
  // name only, replaced only once all is written. Returns why it could not,
  // if it could not.
  std::optional<QString> SaveDataFile(const QString& path) const;
  // Writes the chart as shown, with the constants as its title: SVG for a
  // name ending in ".svg", PNG otherwise, at the chosen picture size.
  std::optional<QString> SavePictureFile(const QString& path) const;
  // The picture as SavePictureFile draws it, as an image.
  QImage PictureImage() const;
  // The size pictures are drawn at: the view's own ("как на экране") unless
  // another is chosen.
  QSize PictureSize() const;
  QComboBox* PictureSizeBox() const { return picture_size_; }

  // The step cursor at step t (1..steps; 0 hides it): the line on the chart
  // and, beside it, every point's value at t and the events drawn at t.
  void SetCursorStep(int t);
  int CursorStep() const { return cursor_step_; }
  QPlainTextEdit* Readout() const { return readout_; }
  // Shows or hides every point's curve.
  void ShowAllPoints(bool shown);
  QCheckBox* EventsBox() const { return events_box_; }
  QCheckBox* PreviousRunBox() const { return previous_box_; }
  // The section in the run shown before this one, when asked for and there
  // is one.
  const furnace::SectionRecording* PreviousRecording() const;

 public slots:
  void SaveImageClick();  // "Сохранить изображение…"
  void SaveDataClick();   // "Сохранить данные…"
  void ZoomResetClick();  // "Исходный масштаб"
  void CopyImageClick();  // "Копировать изображение"
  void StopClick();       // "Прервать": ends the computation of the section

 protected:
  // The cursor follows the mouse over the chart, and the arrow keys.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Closing the window ends its computation as "Прервать" does (its thread
  // ends at the next step); shown again, the window computes anew.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateWidgets();
  void CreateConnections();
  void Recompute();
  void StartRecording();
  void RecordingFinished();
  void ShowProgress();
  void ShowRecording();
  void PointToggled(QListWidgetItem* item);
  void ShowPoint(int j, bool shown);
  void RefreshEventMarkers();
  void ConnectTooltips();
  QString PictureTitle() const;
  void ShowFailure(const QString& what, const QString& why);
  void RecomputePrevious();
  void FollowSteps();
  class PictureLayout {
   public:
    explicit PictureLayout(const SectionChartWindow& window);
    ~PictureLayout();
   private:
    const SectionChartWindow& window_;
  };

  QSpinBox* section_box_ = nullptr;
  QPushButton* zoom_reset_ = nullptr;
  QPushButton* save_image_ = nullptr;
  QPushButton* save_data_ = nullptr;
  QLabel* constants_ = nullptr;
  QLabel* outcome_ = nullptr;
  QChartView* view_ = nullptr;
  QListWidget* points_ = nullptr;
  QLabel* progress_ = nullptr;
  QPushButton* stop_ = nullptr;
  QTimer* progress_tick_ = nullptr;
  // The computation in progress, and whether another must follow it (the
  // section or the run changed meanwhile).
  std::unique_ptr<SectionRecordingTask> task_;
  bool recompute_after_task_ = false;
  bool stopped_ = false;  // the last computation was stopped by the user

  std::optional<furnace::FieldTextTable> texts_;
  std::int32_t mode_index_ = 0;
  char decimal_separator_ = '.';
  std::optional<furnace::SectionRecording> recording_;
  std::unique_ptr<furnace::SectionChart> chart_;
  std::vector<bool> point_shown_;

  QPushButton* copy_image_ = nullptr;
  QComboBox* picture_size_ = nullptr;
  QPushButton* show_all_ = nullptr;
  QPushButton* hide_all_ = nullptr;
  QCheckBox* set_temperature_box_ = nullptr;
  QCheckBox* events_box_ = nullptr;
  QCheckBox* previous_box_ = nullptr;
  QLabel* colour_note_ = nullptr;
  QPlainTextEdit* readout_ = nullptr;
  int cursor_step_ = 0;
  // The run shown before the current one, for its dashed curves.
  std::optional<furnace::FieldTextTable> previous_texts_;
  std::int32_t previous_mode_index_ = 0;
  char previous_separator_ = '.';
  std::optional<furnace::SectionRecording> previous_recording_;
};
