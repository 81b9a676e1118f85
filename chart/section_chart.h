#pragma once
// The chart of one recorded section: every heating point's temperature over
// the steps (one curve per point), T zad as a horizontal line and the
// switch-on events as markers on their point's curve.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

#include "engine/model/field_texts.h"
#include "engine/run/section_recording.h"

QT_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace furnace {

// Point curves beyond this many have no entry in the chart's own legend (the
// window lists every point beside the chart).
inline constexpr int kMaxLegendPoints = 24;

// Up to this many points each curve has a colour of its own from a fixed
// set of hues that are easy to tell apart; beyond it the colour runs with
// the point's place x, from violet (x smallest) to orange (x largest).
inline constexpr int kPaletteColours = 10;

class SectionChart {
 public:
  // Builds the chart of `recording`, which must outlive it; `decimal_separator` writes the numbers
  // of the legend. Each event is a marker at EventMarkerPosition. A section not
  // reached gives empty axes.
  SectionChart(const SectionRecording& recording, char decimal_separator);
  ~SectionChart();  // deletes the chart unless it was taken
  SectionChart(const SectionChart&) = delete;
  SectionChart& operator=(const SectionChart&) = delete;

  QChart* Chart() const { return chart_; }
  // Hands the chart to its new owner (a chart view); the pointers below stay
  // valid as long as that owner keeps it.
  QChart* TakeChart();

  // Curve j - 1 is point j's.
  const QList<QLineSeries*>& PointCurves() const { return curves_; }
  // Null when the section was not reached (T zad unknown).
  QLineSeries* SetTemperatureLine() const { return set_temperature_; }
  QScatterSeries* EventMarkers() const { return events_; }
  QValueAxis* StepAxis() const { return step_axis_; }
  QValueAxis* TimeAxis() const { return time_axis_; }
  QValueAxis* TemperatureAxis() const { return temperature_axis_; }

  // Draws each curve over the steps first..last at `pixels` pixels across:
  // where more than two steps fall on a pixel, the curve goes through the
  // smallest and the largest value of those steps in the order they come, so
  // that no peak is lost; otherwise through every step's value.
  void ShowSteps(double first, double last, int pixels);
  // The dashed curves of the same section in an earlier run, one per point
  // in the colour of this run's point (none when `previous` has no steps);
  // replaced by each call, hidden with SetPreviousShown.
  void SetPreviousRun(const SectionRecording* previous);
  const QList<QLineSeries*>& PreviousCurves() const { return previous_curves_; }
  void SetPreviousShown(bool shown);
  // The step cursor: a vertical line at step t, or none for t < 1.
  void SetCursorStep(int t);
  QLineSeries* CursorLine() const { return cursor_; }
  // The colour of point j's curve.
  QColor PointColor(int j) const;

  // The legend text of point j, its position with six digits:
  // "точка 2 (x = 4)", "точка 1 (x = 1,42857)".
  QString PointName(int j) const;

 private:
  void AddAxes(const SectionRecording& recording);
  void KeepTimeAxisInStep(double first_step, double last_step);

  QList<QPointF> CurvePoints(const SectionHistory& history, int j, int first, int last,
                             int pixels) const;
  void Attach(QLineSeries* series);

  QChart* chart_ = nullptr;
  bool owned_ = true;
  const SectionHistory* history_ = nullptr;
  QList<QLineSeries*> previous_curves_;
  QLineSeries* cursor_ = nullptr;
  QList<QLineSeries*> curves_;
  QLineSeries* set_temperature_ = nullptr;
  QScatterSeries* events_ = nullptr;
  QValueAxis* step_axis_ = nullptr;
  QValueAxis* time_axis_ = nullptr;
  QValueAxis* temperature_axis_ = nullptr;
  std::vector<double> positions_;
  char decimal_separator_;
  double time_step_ = 0;
};

// Where the marker of `event` sits: at step t - 1 (t the step that recorded
// it) on its point's curve, the value that passed the switch-on tests.
QPointF EventMarkerPosition(const SectionHistory& history, const SwitchEvent& event);

// The section's constants as the run read them, one line:
// "Секция 1: D = 5, L = 10, T zad = 0,3; S = 100, K = 4, A = 0,2".
QString SectionConstantsText(const FieldTexts& texts, int section);

// What the picture cannot show by itself: that the run did not reach the
// section, or the error that stopped it and after how many steps. Empty for
// a section that ran its 1000 steps.
// Example: "Расчёт остановлен на шаге 890: Section 1 records more than 8000
// switch-on events."
QString SectionOutcomeText(const SectionRecording& recording);

}  // namespace furnace
