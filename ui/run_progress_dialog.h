#pragma once
// The window shown while a run lasts longer than about half a second: the
// section being computed out of 42, the lines so far and the elapsed time,
// and the button "Прервать" that stops the run.

#include <cstddef>

#include <QProgressDialog>

class RunProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  // How long a run lasts before the window appears.
  static constexpr int kShowAfterMs = 500;

  explicit RunProgressDialog(QWidget* parent);

  // Shows the state of the run; the window appears once `elapsed_ms`
  // reaches kShowAfterMs. Section 0 is the time before the first section.
  void ShowState(int section, std::size_t lines, qint64 elapsed_ms);
  // After "Прервать": the run ends at its next step.
  void ShowStopping();

  // "Секция 3 из 42\nСтрок: 1 234\nПрошло: 0:05" for (3, 1234, 5000).
  static QString StateText(int section, std::size_t lines, qint64 elapsed_ms);
};
