#pragma once
// The text of the main window's status bar: plain text, selectable with the
// mouse and the keyboard once clicked (it stays out of the tab order), and
// copied with Ctrl+C while it has the focus (rather than the window's own
// Ctrl+C, which copies a line of the results).

#include <QLabel>

class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* parent);

 protected:
  bool event(QEvent* event) override;
};
