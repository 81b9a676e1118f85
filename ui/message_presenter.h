#pragma once
// How the program shows its message boxes. The windows go through this
// interface so that tests can record the boxes instead of blocking on them.

class QString;
class QWidget;

class MessagePresenter {
 public:
  enum class Icon { None, Stop };

  virtual ~MessagePresenter() = default;
  // Shows a modal box over `owner` with `caption`, `text`, the icon and a
  // single OK button, and returns when it is closed.
  virtual void ShowMessage(QWidget* owner, const QString& caption, const QString& text,
                           Icon icon) = 0;
};

// The presenter of the running program: a modal QMessageBox.
MessagePresenter& ModalMessagePresenter();
