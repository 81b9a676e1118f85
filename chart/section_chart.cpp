/*
 * Turns one recorded section into a Qt chart. The constructor adds the point curves, the optional
 * T zad line, the event markers and an empty cursor line, and only then calls AddAxes, which
 * attaches the axes to the series already in the chart; series made later go through Attach.
 * CurvePoints supplies both the full curves and the thinned ones that ShowSteps draws for a given
 * range and width. The time axis carries no data and is recomputed from the step axis whenever
 * that one's range changes. The free functions at the end place the event markers and word the
 * texts that go with the picture.
 */
#include "chart/section_chart.h"

#include <QChart>
#include <QColor>
#include <QImage>
#include <QLocale>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "engine/numbers/error_display.h"
#include "engine/model/section_state.h"
#include "engine/numbers/general_number_format.h"

namespace furnace {

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Hues that stay apart on white, without red (the events' colour).
constexpr QRgb kPalette[kPaletteColours] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0x9467bd, 0x8c564b,
                                            0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x000080};

// For many points: violet at the smallest x to orange at the largest, dark
// enough on white.
QColor ScaleColour(double x, double low, double high) {
  // When all points share one place, high equals low and f stays 0, which avoids dividing by zero.
  const double f = high > low ? std::clamp((x - low) / (high - low), 0.0, 1.0) : 0.0;
  // The hue runs from 280 at f = 0 down to 30 at f = 1; halfway it is 280 - 125 = 155.
  return QColor::fromHsv(static_cast<int>(std::lround(280 - 250 * f)), 230, 190);
}

// The events' marker: a thin vertical red tick, centred on the event.
QImage TickImage() {
  QImage tick(9, 9, QImage::Format_ARGB32);
  tick.fill(Qt::transparent);
  // Column 4 is the middle of the nine columns 0 to 8, which centres the tick on the event.
  for (int y = 0; y < tick.height(); ++y) tick.setPixelColor(4, y, QColor(220, 0, 0, 200));
  return tick;
}

// A tick interval of 1, 2 or 5 times a power of ten giving about five ticks
// over `span`; at least `smallest`.
double NiceInterval(double span, double smallest) {
  // Written as !(span > 0) so that NaN is caught along with zero and negative spans, before the
  // logarithm.
  if (!(span > 0) || !std::isfinite(span)) return std::max(smallest, 1.0);
  const double rough = span / 5;
  // For a span of 30, rough is 6 and power is 1; the loop then steps through 2 and 5 to 10, the
  // first candidate not below 6. Since rough is less than ten times power, the factor 10 is enough
  // to end the search.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double nice = power;
  for (double factor : {2.0, 5.0, 10.0})
    if (nice < rough) nice = power * factor;
  return std::max(nice, smallest);
}

// Ticks at whole multiples of a nice interval (so zero, when in range, is a
// tick of its own rather than a rounding-level neighbour of it).
void KeepNiceTicks(QValueAxis* axis, double smallest_interval) {
  auto apply = [axis, smallest_interval](qreal min, qreal max) {
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(NiceInterval(max - min, smallest_interval));
  };
  // The axis is also the connection's context object, so the connection ends with the axis and the
  // captured pointer is not used after that.
  QObject::connect(axis, &QValueAxis::rangeChanged, axis, apply);
  // The connection reacts only to later changes, so the present range needs this one direct call.
  apply(axis->min(), axis->max());
}

}  // namespace

SectionChart::SectionChart(const SectionRecording& recording, char decimal_separator)
    : chart_(new QChart), decimal_separator_(decimal_separator) {
  const SectionHistory& history = recording.history;
  const int D = history.PointCount();
  const int steps = history.StepsCompleted();
  for (int j = 1; j <= D; ++j) positions_.push_back(history.Position(j));
  // Without a recorded time step the value is 0, and KeepTimeAxisInStep then shows the time axis
  // as -1 to 1.
  time_step_ = recording.time_step.value_or(0);

  chart_->legend()->setAlignment(Qt::AlignRight);
  // Axis numbers with the decimal separator of the rest of the program.
  chart_->setLocalizeNumbers(true);
  chart_->setLocale(decimal_separator == ',' ? QLocale(QLocale::Russian, QLocale::Russia)
                                             : QLocale::c());
  // A pointer into the recording, not a copy: ShowSteps reads the values again on later calls.
  history_ = &history;
  for (int j = 1; j <= D; ++j) {
    auto* curve = new QLineSeries;
    curve->setName(PointName(j));
    curve->setPen(QPen(PointColor(j), D > kPaletteColours ? 1.0 : 1.5));
    // A pixel count of 0 asks CurvePoints for every step, without thinning.
    curve->replace(CurvePoints(history, j, 1, steps, 0));
    chart_->addSeries(curve);
    curves_.append(curve);
  }
  if (recording.set_temperature) {
    set_temperature_ = new QLineSeries;
    set_temperature_->setName(QStringLiteral("T zad = ") +
                              Text(FormatGeneralNumber(*recording.set_temperature, decimal_separator)));
    QPen pen(Qt::black, 1.5, Qt::DashLine);
    set_temperature_->setPen(pen);
    // Two points suffice for a level line; it spans all kStepCount steps even when the run stopped
    // early.
    set_temperature_->append(1, *recording.set_temperature);
    set_temperature_->append(kStepCount, *recording.set_temperature);
    chart_->addSeries(set_temperature_);
  }
  events_ = new QScatterSeries;
  events_->setName(QStringLiteral("включения: ") + QString::number(history.Events().size()));
  // Thin ticks, so that many events leave the curves below them readable.
  events_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  // Matches the 9 by 9 picture from TickImage; change both together.
  events_->setMarkerSize(9);
  events_->setBrush(QBrush(TickImage()));
  events_->setPen(QPen(Qt::transparent));
  QList<QPointF> markers;
  for (const SwitchEvent& e : history.Events())
    markers.append(EventMarkerPosition(history, e));
  events_->replace(markers);
  chart_->addSeries(events_);

  // Added without points so that AddAxes attaches it like the others; SetCursorStep then only has
  // to replace its points.
  cursor_ = new QLineSeries;
  cursor_->setName(QStringLiteral("курсор"));
  cursor_->setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
  chart_->addSeries(cursor_);

  AddAxes(recording);
  if (D > kMaxLegendPoints)
    for (QLineSeries* curve : curves_)
      for (QLegendMarker* marker : chart_->legend()->markers(curve)) marker->setVisible(false);
  // The list beside the chart is the legend.
  chart_->legend()->hide();
}

QColor SectionChart::PointColor(int j) const {
  const int D = static_cast<int>(positions_.size());
  if (D <= kPaletteColours) return QColor::fromRgb(kPalette[(j - 1) % kPaletteColours]);
  // The first and last positions are the ends of the scale, and ScaleColour clamps a position that
  // lies outside them.
  return ScaleColour(positions_[static_cast<std::size_t>(j - 1)], positions_.front(), positions_.back());
}

QList<QPointF> SectionChart::CurvePoints(const SectionHistory& history, int j, int first, int last,
                                         int pixels) const {
  // Steps outside the completed ones are cut off first, and an empty range gives an empty list. Up
  // to two steps per pixel each value is kept: 1000 steps at 400 pixels exceed 800, so they are
  // thinned to at most 800 points.
  QList<QPointF> points;
  first = std::max(first, 1);
  last = std::min(last, history.StepsCompleted());
  if (last < first) return points;
  const int steps = last - first + 1;
  if (pixels <= 0 || steps <= 2 * pixels) {
    points.reserve(steps);
    for (int t = first; t <= last; ++t) points.append(QPointF(t, history.Value(j, t)));
    return points;
  }
  // Pixel p holds the steps first + floor(p * steps / pixels) onwards.
  points.reserve(2 * pixels);
  // Ten steps from step 1 over four pixels are split into 1-2, 3-5, 6-7 and 8-10, with no gap or
  // overlap, because each group ends just before the next one's start. The product is formed in 64
  // bits so that it cannot overflow an int.
  for (int p = 0; p < pixels; ++p) {
    const int a = first + static_cast<int>(static_cast<long long>(p) * steps / pixels);
    const int b = first + static_cast<int>(static_cast<long long>(p + 1) * steps / pixels) - 1;
    if (b < a) continue;
    int low = a, high = a;
    for (int t = a + 1; t <= b; ++t) {
      const double v = history.Value(j, t);
      // Strict comparisons keep the earliest of equal values; a level group leaves both indices at
      // a and yields a single point.
      if (v < history.Value(j, low)) low = t;
      if (v > history.Value(j, high)) high = t;
    }
    const int one = std::min(low, high), two = std::max(low, high);
    points.append(QPointF(one, history.Value(j, one)));
    if (two != one) points.append(QPointF(two, history.Value(j, two)));
  }
  return points;
}

void SectionChart::ShowSteps(double first, double last, int pixels) {
  if (history_ == nullptr) return;
  // One step either side, so the lines run to the plot's edges.
  const int a = static_cast<int>(std::floor(first)) - 1, b = static_cast<int>(std::ceil(last)) + 1;
  // Clamped as in CurvePoints, so both apply the same threshold. For 100.2 to 300.5 in a complete
  // run, a is 99 and b is 302, giving 204 steps: thinned at 100 pixels, drawn in full at 102 or
  // more.
  const int steps = std::min(b, history_->StepsCompleted()) - std::max(a, 1) + 1;
  for (int j = 1; j <= static_cast<int>(curves_.size()); ++j) {
    // A thinned curve has at most two points per pixel, fewer than the steps it covers, so a count
    // equal to the completed steps identifies a full curve.
    QLineSeries* curve = curves_[j - 1];
    // A curve drawn through every step of the range already stays exact.
    if (steps <= 2 * pixels && curve->count() == history_->StepsCompleted()) continue;
    curve->replace(steps <= 2 * pixels ? CurvePoints(*history_, j, 1, history_->StepsCompleted(), 0)
                                       : CurvePoints(*history_, j, a, b, pixels));
  }
}

void SectionChart::Attach(QLineSeries* series) {
  // The series must be in the chart before an axis can be attached to it; the chart also becomes
  // its owner here.
  chart_->addSeries(series);
  series->attachAxis(step_axis_);
  series->attachAxis(temperature_axis_);
}

void SectionChart::SetPreviousRun(const SectionRecording* previous) {
  for (QLineSeries* curve : previous_curves_) {
    // removeSeries hands ownership back to the caller, hence the delete that follows.
    chart_->removeSeries(curve);
    delete curve;
  }
  previous_curves_.clear();
  if (previous == nullptr) return;
  const SectionHistory& h = previous->history;
  for (int j = 1; j <= h.PointCount(); ++j) {
    auto* curve = new QLineSeries;
    curve->setName(QStringLiteral("прошлый расчёт, ") + PointName(j));
    // PointColor indexes this run's positions, so points that only the earlier run has are drawn
    // grey instead.
    QColor colour = j <= static_cast<int>(curves_.size()) ? PointColor(j) : QColor(Qt::gray);
    curve->setPen(QPen(colour, 1, Qt::DashLine));
    curve->replace(CurvePoints(h, j, 1, h.StepsCompleted(), 0));
    Attach(curve);
    previous_curves_.append(curve);
  }
}

// Affects only the curves present now; those made by a later SetPreviousRun start out visible.
void SectionChart::SetPreviousShown(bool shown) {
  for (QLineSeries* curve : previous_curves_) curve->setVisible(shown);
}

void SectionChart::SetCursorStep(int t) {
  if (t < 1) {
    cursor_->clear();
    return;
  }
  // The line takes its height from the temperature range at this moment; after that range changes,
  // the cursor has to be set again.
  const double low = temperature_axis_->min(), high = temperature_axis_->max();
  cursor_->replace(QList<QPointF>{QPointF(t, low), QPointF(t, high)});
}

SectionChart::~SectionChart() {
  if (owned_) delete chart_;
}

QChart* SectionChart::TakeChart() {
  owned_ = false;
  return chart_;
}

QString SectionChart::PointName(int j) const {
  const double x = j >= 1 && j <= static_cast<int>(positions_.size()) ? positions_[j - 1] : 0.0;
  // Six digits tell the points apart; the exact positions are in the CSV.
  QString place = QString::number(x, 'g', 6);
  // QString::number writes a point whatever the locale, so one replacement gives the wanted
  // separator.
  place.replace(QLatin1Char('.'), QLatin1Char(decimal_separator_));
  return QStringLiteral("точка %1 (x = %2)").arg(j).arg(place);
}

void SectionChart::AddAxes(const SectionRecording& recording) {
  step_axis_ = new QValueAxis;
  step_axis_->setTitleText(QStringLiteral("шаг"));
  step_axis_->setLabelFormat(QStringLiteral("%.6g"));
  time_axis_ = new QValueAxis;
  time_axis_->setTitleText(QStringLiteral("время (t − 1)·S"));
  time_axis_->setLabelFormat(QStringLiteral("%.8g"));
  temperature_axis_ = new QValueAxis;
  temperature_axis_->setTitleText(QStringLiteral("температура"));
  temperature_axis_->setLabelFormat(QStringLiteral("%.6g"));
  chart_->addAxis(step_axis_, Qt::AlignBottom);
  chart_->addAxis(time_axis_, Qt::AlignTop);
  chart_->addAxis(temperature_axis_, Qt::AlignLeft);
  // The time axis is left out on purpose: it is attached to no series and only shows converted
  // step limits.
  for (QAbstractSeries* series : chart_->series()) {
    series->attachAxis(step_axis_);
    series->attachAxis(temperature_axis_);
  }

  // The temperature range holds every value and T zad.
  const SectionHistory& history = recording.history;
  double low = 0, high = 0;
  bool any = false;
  // The first finite value sets both ends, so the initial zeros do not stretch the range;
  // infinities and NaN are passed over.
  auto take = [&](double v) {
    if (!std::isfinite(v)) return;
    low = any ? std::min(low, v) : v;
    high = any ? std::max(high, v) : v;
    any = true;
  };
  for (int t = 1; t <= history.StepsCompleted(); ++t)
    for (int j = 1; j <= history.PointCount(); ++j) take(history.Value(j, t));
  if (recording.set_temperature) take(*recording.set_temperature);
  // An axis needs some extent: a constant 5 becomes 4 to 6, and no values at all become -1 to 1.
  if (!any || low == high) {
    low -= 1;
    high += 1;
  }
  temperature_axis_->setRange(low, high);
  temperature_axis_->applyNiceNumbers();
  KeepNiceTicks(temperature_axis_, 0);

  // The lambda captures this, so the SectionChart has to live for as long as the step axis can
  // still change its range.
  QObject::connect(step_axis_, &QValueAxis::rangeChanged, time_axis_,
                   [this](qreal min, qreal max) { KeepTimeAxisInStep(min, max); });
  step_axis_->setRange(0, kStepCount);
  KeepTimeAxisInStep(0, kStepCount);
  KeepNiceTicks(step_axis_, 1);
  KeepNiceTicks(time_axis_, 0);
}

// The time axis follows the step axis: step t is at time (t - 1) * S (the
// model's StepTime, until a large S makes that product wrap).
void SectionChart::KeepTimeAxisInStep(double first_step, double last_step) {
  // With S = 100, steps 0 to 1000 become -100 to 99900. With S = -2 they become 2 and -1998; the
  // range is set in ascending order and the axis reversed, so time still runs alongside the steps.
  const double a = (first_step - 1) * time_step_, b = (last_step - 1) * time_step_;
  time_axis_->setReverse(time_step_ < 0);
  if (a == b)
    time_axis_->setRange(a - 1, a + 1);
  else
    time_axis_->setRange(std::min(a, b), std::max(a, b));
}

QPointF EventMarkerPosition(const SectionHistory& history, const SwitchEvent& event) {
  // The time of step t - 1 is the event's SwitchTime.
  return QPointF(event.step - 1, history.Value(event.point, event.step - 1));
}

QString SectionConstantsText(const FieldTexts& texts, int section) {
  auto field = [&](SectionField f) { return Text(texts.SectionText(section, f)); };
  auto global = [&](GlobalField f) { return Text(texts.GlobalText(f)); };
  // The six texts go in through one arg call, which replaces its markers in a single pass, so a
  // field containing "%5" is not mistaken for a marker.
  return QStringLiteral("Секция %1: D = %2, L = %3, T zad = %4; S = %5, K = %6, A = %7")
      .arg(section)
      .arg(field(SectionField::PointCount), field(SectionField::SegmentLength),
           field(SectionField::SetTemperature), global(GlobalField::TimeStep),
           global(GlobalField::ModeCount), global(GlobalField::Conductivity));
}

QString SectionOutcomeText(const SectionRecording& recording) {
  if (!recording.error) return {};
  const QString message = Text(ErrorDisplayText(recording.error->message));
  // For a section not reached, error_section tells where the run stopped: 0 means the global
  // constants, the section's own number means itself, and another number means a different
  // section. In each text the message is inserted last, so that percent signs in it are not
  // replaced.
  if (!recording.reached) {
    if (recording.error_section == 0)
      return QStringLiteral("Расчёт не дошёл до секции %1: ошибка в общих константах: %2")
          .arg(recording.section)
          .arg(message);
    if (recording.error_section == recording.section)
      return QStringLiteral("Секция %1 не рассчитана: %2").arg(recording.section).arg(message);
    return QStringLiteral("Расчёт не дошёл до секции %1: он остановлен в секции %2: %3")
        .arg(recording.section)
        .arg(recording.error_section)
        .arg(message);
  }
  if (recording.history.StepsCompleted() == 0)
    return QStringLiteral("Расчёт секции %1 остановлен до конца первого шага: %2")
        .arg(recording.section)
        .arg(message);
  // The failing step is the one after the last completed: 889 completed steps name step 890.
  return QStringLiteral("Расчёт остановлен на шаге %1: %2")
      .arg(recording.history.StepsCompleted() + 1)
      .arg(message);
}

}  // namespace furnace
