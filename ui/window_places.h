#pragma once
// Remembers where the program's windows were and how large: the main
// window, the two constants windows, "Температуры секции", "Результаты",
// the comparison of runs and "Серия расчётов" come back at the place and
// size they had when they were last hidden or the program ended (QSettings,
// see program_settings.h).

#include <QObject>

class QEvent;
class QWidget;

class WindowPlaces : public QObject {
  Q_OBJECT

 public:
  // Watches every window of the application from now on: a window named
  // Form1, Form2, Form3, SectionChartWindow, ResultsTableWindow,
  // RunComparisonWindow or ParameterStudyWindow takes its stored place when
  // it is first shown, and its place is stored whenever it is hidden and
  // when the application is about to end.
  explicit WindowPlaces(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StoreShownWindows();
};
