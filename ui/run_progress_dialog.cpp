/*
 * Turns the progress figures of a running computation into a percentage bar, a three-line label
 * and a stop button. ShowState is called repeatedly with the current figures and decides by itself
 * when the window comes up. Once the user has cancelled, the label belongs to ShowStopping and
 * later ShowState calls move only the bar.
 */
#include "ui/run_progress_dialog.h"

#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <limits>

#include "engine/model/field_texts.h"
#include "ui/application_title.h"

RunProgressDialog::RunProgressDialog(QWidget* parent) : QProgressDialog(parent) {
  setObjectName(QStringLiteral("RunProgress"));
  setWindowTitle(furnace::ApplicationTitle());
  auto* stop = new QPushButton(QStringLiteral("Прервать"), this);
  stop->setObjectName(QStringLiteral("StopButton"));
  setCancelButton(stop);
  setRange(0, furnace::kSectionCount);
  // Reaching the maximum must neither reset nor hide the dialog, since ShowState alone controls
  // its appearance.
  setAutoReset(false);
  setAutoClose(false);
  // Shown by ShowState, not by the dialog's own guess of the remaining time.
  setMinimumDuration(std::numeric_limits<int>::max());
  setLabelText(StateText(0, 0, 0));
  setMinimumWidth(260);
}

void RunProgressDialog::ShowState(int section, std::size_t lines, qint64 elapsed_ms) {
  if (!wasCanceled()) setLabelText(StateText(section, lines, elapsed_ms));
  // The bar counts finished sections: while section 3 runs it stands at 2, and both section 0 and
  // section 1 give 0.
  setValue(std::clamp(section - 1, 0, furnace::kSectionCount));
  if (elapsed_ms >= kShowAfterMs && !isVisible()) {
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

QString RunProgressDialog::StateText(int section, std::size_t lines, qint64 elapsed_ms) {
  const qint64 seconds = elapsed_ms / 1000;
  // Hours appear once there is at least one: 65000 ms gives "1:05", 3725000 ms gives "1:02:05".
  const QString elapsed = seconds >= 3600
                              ? QStringLiteral("%1:%2:%3")
                                    .arg(seconds / 3600)
                                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("%1:%2").arg(seconds / 60).arg(
                                    seconds % 60, 2, 10, QLatin1Char('0'));
  QLocale russian(QLocale::Russian, QLocale::Russia);
  QString count = russian.toString(static_cast<qulonglong>(lines));
  // The locale may group digits with a no-break space; a plain one keeps the text equal to "1
  // 234".
  count.replace(QChar(0x00A0), QLatin1Char(' '));
  return QStringLiteral("Секция %1 из %2\nСтрок: %3\nПрошло: %4")
      .arg(std::max(section, 1))
      .arg(furnace::kSectionCount)
      .arg(count, elapsed);
}
