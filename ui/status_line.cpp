/*
 * A selectable label that claims the copy and select-all keys ahead of the window's shortcuts.
 */
#include "ui/status_line.h"

#include <QKeyEvent>

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("StatusText"));
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::ClickFocus);
  setMinimumHeight(fontMetrics().height() + 4);
}

bool StatusLine::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
      // Accepting makes Qt send the combination on as an ordinary key press, which QLabel then
      // handles.
      event->accept();
      return true;
    }
  }
  return QLabel::event(event);
}
