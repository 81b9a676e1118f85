#pragma once
// How the program shows its message boxes. The windows go through this
// interface so that tests can record the boxes instead of blocking on them.

#include <QtGlobal>

#include <memory>

class QMessageBox;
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
  // The same for a text of the program's own ("О программе"), without an
  // icon: shown whole, however long.
  virtual void ShowProgramText(QWidget* owner, const QString& caption, const QString& text) {
    ShowMessage(owner, caption, text, Icon::None);
  }
};

// The presenter of the running program: a modal QMessageBox (MessageBoxFor).
MessagePresenter& ModalMessagePresenter();

// A text longer than this many characters is cut for a box (MessageBoxText).
inline constexpr qsizetype kMessageBoxTextLimit = 500;

// The text as a box shows it. A text of up to kMessageBoxTextLimit UTF-16
// characters stays whole; a longer one (a field may hold megabytes, which
// the box would take minutes to lay out) keeps its first 300 and its last
// 100 characters, with "…[N characters not shown]…" between them, never
// inside a surrogate pair. A line break is put after every 80 characters
// that hold no white space, so that a long word is wrapped instead of being
// cut off at the edge of the box. Example: "'" + 10 000 000 × "x" + "' is
// not a valid floating point value." -> "'xxx…" (300 characters) +
// "…[9999946 characters not shown]…" + "xxx' is not a valid floating point
// value." (100 characters), broken into lines of at most 80.
QString MessageBoxText(const QString& text);

// The box that ModalMessagePresenter shows, not yet shown: `text` cut by
// MessageBoxText and shown as plain text, so that "<h1>X</h1>" reads as those
// characters and "<img src=...>" loads nothing.
std::unique_ptr<QMessageBox> MessageBoxFor(QWidget* owner, const QString& caption,
                                           const QString& text, MessagePresenter::Icon icon);

// The box of ShowProgramText, not yet shown: `text` whole, as plain text.
std::unique_ptr<QMessageBox> ProgramTextBoxFor(QWidget* owner, const QString& caption,
                                               const QString& text);
