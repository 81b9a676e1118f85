/*
 * Builds plain-text message boxes and runs them modally. Ordinary messages are first shortened and
 * their long words broken; the program's own texts skip both steps.
 */
#include "ui/message_presenter.h"

#include <QMessageBox>
#include <QString>

namespace {

// Head and tail together stay below kMessageBoxTextLimit, so the two parts of a cut text cannot
// overlap.
constexpr qsizetype kShownHead = 300;
constexpr qsizetype kShownTail = 100;
constexpr qsizetype kLongestUnbrokenRun = 80;

// Moves a cut position off the second half of a surrogate pair.
qsizetype CharacterBoundary(const QString& text, qsizetype at) {
  // Stepping back one puts the whole pair after the cut: the head may shrink to 299 and the tail
  // grow to 101.
  return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at - 1 : at;
}

QString WithLongWordsBroken(const QString& text) {
  QString broken;
  broken.reserve(text.size() + text.size() / kLongestUnbrokenRun);
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isSpace()) {
      run = 0;
    } else if (run == kLongestUnbrokenRun && !c.isLowSurrogate()) {
      // The break goes before the 81st character of a run. A low surrogate is neither counted nor
      // split off, so a pair counts as one character.
      broken += QLatin1Char('\n');
      run = 0;
    }
    broken += c;
    if (!c.isSpace() && !c.isLowSurrogate()) ++run;
  }
  return broken;
}

class ModalBoxes : public MessagePresenter {
 public:
  void ShowMessage(QWidget* owner, const QString& caption, const QString& text,
                   Icon icon) override {
    MessageBoxFor(owner, caption, text, icon)->exec();
  }
  void ShowProgramText(QWidget* owner, const QString& caption, const QString& text) override {
    ProgramTextBoxFor(owner, caption, text)->exec();
  }
};

}  // namespace

QString MessageBoxText(const QString& text) {
  if (text.size() <= kMessageBoxTextLimit) return WithLongWordsBroken(text);
  // For 600 characters head is 300 and tail 500, so 200 are reported as not shown.
  const qsizetype head = CharacterBoundary(text, kShownHead);
  const qsizetype tail = CharacterBoundary(text, text.size() - kShownTail);
  return WithLongWordsBroken(text.left(head) + QStringLiteral("…[%1 characters not shown]…")
                                                   .arg(tail - head) +
                             text.mid(tail));
}

std::unique_ptr<QMessageBox> MessageBoxFor(QWidget* owner, const QString& caption,
                                           const QString& text, MessagePresenter::Icon icon) {
  auto box = std::make_unique<QMessageBox>(
      icon == MessagePresenter::Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon,
      caption, QString(), QMessageBox::Ok, owner);
  // The format is set before the text, so that the text is not taken for rich text even for a
  // moment.
  box->setTextFormat(Qt::PlainText);
  box->setText(MessageBoxText(text));
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

std::unique_ptr<QMessageBox> ProgramTextBoxFor(QWidget* owner, const QString& caption,
                                               const QString& text) {
  // Starting from an empty text keeps the plain-text setup while bypassing MessageBoxText.
  auto box = MessageBoxFor(owner, caption, QString(), MessagePresenter::Icon::None);
  box->setText(text);
  return box;
}

MessagePresenter& ModalMessagePresenter() {
  static ModalBoxes presenter;
  return presenter;
}
