#include "ui/window_places.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "ui/program_settings.h"

namespace {

bool IsRemembered(const QWidget* window) {
  static const QStringList kNames = {QStringLiteral("Form1"), QStringLiteral("Form2"),
                                     QStringLiteral("Form3"), QStringLiteral("SectionChartWindow")};
  return window->isWindow() && kNames.contains(window->objectName());
}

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
    if (!restored_.contains(window->objectName())) {
      restored_.insert(window->objectName());
      const QByteArray geometry = furnace::SavedWindowGeometry(window->objectName());
      if (!geometry.isEmpty()) window->restoreGeometry(geometry);
    }
  } else if (restored_.contains(window->objectName())) {
    furnace::RememberWindowGeometry(window->objectName(), window->saveGeometry());
  }
  return QObject::eventFilter(watched, event);
}

void WindowPlaces::StoreShownWindows() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (IsRemembered(window) && window->isVisible() && restored_.contains(window->objectName()))
      furnace::RememberWindowGeometry(window->objectName(), window->saveGeometry());
}
