/*
 * Drops the user's input to the whole application, except for one widget and its children, while
 * an instance exists. The constructor installs the object as a filter on qApp and the destructor
 * takes it off, so the object's lifetime is the blocking period. Each event passes a chain of
 * exemptions in eventFilter, and what is left is swallowed.
 */
#include "ui/run/run_input_blocker.h"

#include <QApplication>
#include <QEvent>
#include <QShortcutEvent>
#include <QWidget>

#include "ui/common/quit_shortcut.h"

namespace {

// Types not listed, such as paint, timer, close and mouse move events, pass the filter untouched.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

RunInputBlocker::RunInputBlocker(QWidget* taking_input) : taking_input_(taking_input) {
  qApp->installEventFilter(this);
}

RunInputBlocker::~RunInputBlocker() { qApp->removeEventFilter(this); }

bool RunInputBlocker::eventFilter(QObject* receiver, QEvent* event) {
  if (!IsUserInput(event->type())) return false;
  // The program's end (Ctrl+Q) is asked for from any window, as a window's
  // close is: the main window stops the run first.
  if (event->type() == QEvent::Shortcut &&
      static_cast<const QShortcutEvent*>(event)->key() == furnace::QuitShortcut())
    return false;
  // Window-level delivery goes on to the widgets, where it is decided.
  if (receiver->isWindowType()) return false;
  const auto* widget = qobject_cast<const QWidget*>(receiver);
  // The QPointer becomes null when its widget is destroyed; from then on no widget is exempt.
  if (widget != nullptr && taking_input_ != nullptr &&
      (widget == taking_input_ || taking_input_->isAncestorOf(widget)))
    return false;
  // Only the press raises the window; the release of that click is just swallowed. A window still
  // hidden is left alone.
  if (event->type() == QEvent::MouseButtonPress && taking_input_ != nullptr &&
      taking_input_->isVisible()) {
    taking_input_->raise();
    taking_input_->activateWindow();
  }
  return true;
}
