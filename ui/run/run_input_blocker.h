#pragma once
// While a run lasts, the progress window is the only one that takes input:
// clicks, keys, wheel turns, shortcuts, context menus and drops meant for any
// other window of the program are dropped (not queued for later), and a click
// brings the progress window to the front. Repainting, and the close of a
// window, go through as ever, and so does Ctrl+Q, the shortcut of the
// program's end: the main window's close button and Ctrl+Q still end the
// program (after stopping the run).

#include <QObject>
#include <QPointer>

class QWidget;

class RunInputBlocker : public QObject {
 public:
  // Filters the whole application for its lifetime; `taking_input` (and
  // what it holds) is the exception.
  explicit RunInputBlocker(QWidget* taking_input);
  ~RunInputBlocker() override;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  QPointer<QWidget> taking_input_;
};
