#include "ui/run/run_progress_dialog.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/model/field_texts.h"
#include "ui/common/application_title.h"

namespace {

// The bar counts tenths of a per cent.
constexpr int kBarRange = 1000;

QString Duration(qint64 ms) {
  const qint64 seconds = ms / 1000;
  return seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                               .arg(seconds / 3600)
                               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10,
                                                                          QLatin1Char('0'));
}

}  // namespace

RunProgressDialog::RunProgressDialog(QWidget* parent) : QProgressDialog(parent) {
  setObjectName(QStringLiteral("RunProgress"));
  setWindowTitle(furnace::ApplicationTitle());
  auto* stop = new QPushButton(QStringLiteral("Прервать"), this);
  stop->setObjectName(QStringLiteral("StopButton"));
  // Return and Space, which start a run in the main window, must not stop
  // this one: the button takes the mouse, and Escape stands for it.
  stop->setAutoDefault(false);
  stop->setFocusPolicy(Qt::NoFocus);
  setCancelButton(stop);
  setRange(0, kBarRange);
  setAutoReset(false);
  setAutoClose(false);
  // Shown by ShowState, not by the dialog's own guess of the remaining time.
  setMinimumDuration(std::numeric_limits<int>::max());
  setLabelText(StateText(State{}));
  setMinimumWidth(260);
}

void RunProgressDialog::ShowState(const State& state) {
  if (!wasCanceled()) setLabelText(StateText(state));
  setValue(std::clamp(static_cast<int>(state.share * kBarRange), 0, kBarRange));
  if (state.elapsed_ms >= kShowAfterMs && !isVisible()) {
    show();
    raise();
    activateWindow();
  }
}

void RunProgressDialog::ShowStopping() {
  setLabelText(QStringLiteral("Прерывание…"));
  if (QPushButton* stop = findChild<QPushButton*>(QStringLiteral("StopButton")))
    stop->setEnabled(false);
}

void RunProgressDialog::keyPressEvent(QKeyEvent* event) {
  // Return and Space, which start a run in the main window, do nothing here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  QProgressDialog::keyPressEvent(event);
}

QString RunProgressDialog::StateText(const State& state) {
  QLocale russian(QLocale::Russian, QLocale::Russia);
  QString count = russian.toString(static_cast<qulonglong>(state.lines));
  count.replace(QChar(0x00A0), QLatin1Char(' '));
  // Whole per cent, never 100 before the end.
  const int percent = std::min(static_cast<int>(std::floor(state.share * 100.0)), 99);
  const QString left = state.remaining_ms ? Duration(*state.remaining_ms + 999) : QStringLiteral("…");
  return QStringLiteral("Секция %1 из %2\nВыполнено: %3 %\nСтрок: %4\nПрошло: %5\nОсталось: %6")
      .arg(std::max(state.section, 1))
      .arg(furnace::kSectionCount)
      .arg(std::max(percent, 0))
      .arg(count, Duration(state.elapsed_ms), left);
}
