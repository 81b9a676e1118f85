/*
 * An application-wide event filter restores a window's geometry at its first Show and stores it at
 * each later Hide. Windows still visible at the end are stored on aboutToQuit. A property on the
 * window marks it as placed, and the object name is the key for its settings.
 */
#include "ui/window_places.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "ui/program_settings.h"

namespace {

// A new window is remembered only once its object name is listed here, and the name must be set
// before it is first shown. The isWindow check keeps out child widgets with the same name.
bool IsRemembered(const QWidget* window) {
  static const QStringList kNames = {QStringLiteral("Form1"),
                                     QStringLiteral("Form2"),
                                     QStringLiteral("Form3"),
                                     QStringLiteral("SectionChartWindow"),
                                     QStringLiteral("ResultsTableWindow"),
                                     QStringLiteral("RunComparisonWindow"),
                                     QStringLiteral("ParameterStudyWindow")};
  return window->isWindow() && kNames.contains(window->objectName());
}

// Set on a window once it has been shown (and placed) for the first time.
constexpr const char* kShownProperty = "furnacePlaced";

bool WasShown(const QWidget* window) { return window->property(kShownProperty).toBool(); }

}  // namespace

WindowPlaces::WindowPlaces(QObject* parent) : QObject(parent) {
  qApp->installEventFilter(this);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowPlaces::StoreShownWindows);
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
    return QObject::eventFilter(watched, event);
  auto* window = qobject_cast<QWidget*>(watched);
  if (window == nullptr || !IsRemembered(window)) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::Show) {
    // Only the first showing: later ones keep where the window was hidden.
    if (!WasShown(window)) {
      window->setProperty(kShownProperty, true);
      const QByteArray geometry = furnace::SavedWindowGeometry(window->objectName());
      // With nothing stored yet, the window keeps its own initial place and size.
      if (!geometry.isEmpty()) window->restoreGeometry(geometry);
    }
  } else if (WasShown(window)) {
    furnace::RememberWindowGeometry(window->objectName(), window->saveGeometry());
  }
  // Show and Hide are only observed: the event goes on to the window as usual.
  return QObject::eventFilter(watched, event);
}

// Hidden windows are skipped because their Hide event has already stored their place.
void WindowPlaces::StoreShownWindows() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (IsRemembered(window) && window->isVisible() && WasShown(window))
      furnace::RememberWindowGeometry(window->objectName(), window->saveGeometry());
}
