#pragma once
// The window shown while a run lasts longer than about half a second: the
// section being appended out of 42, the share of the run's work done, the
// lines of this run so far, the elapsed time and, once it can be estimated,
// the time left; the button "Прервать" (or Escape) stops the run.

#include <cstddef>
#include <optional>

#include <QProgressDialog>

class RunProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  // How long a run lasts before the window appears.
  static constexpr int kShowAfterMs = 500;

  // What the window shows of a run.
  struct State {
    int section = 0;       // being appended, 1..42 (0 before the first)
    double share = 0.0;    // of the run's work done, 0..1
    std::size_t lines = 0; // appended by this run
    qint64 elapsed_ms = 0;
    std::optional<qint64> remaining_ms;  // none while it cannot be estimated
  };

  explicit RunProgressDialog(QWidget* parent);

  // Shows the state of the run; the window appears once `elapsed_ms`
  // reaches kShowAfterMs.
  void ShowState(const State& state);
  // After "Прервать": the run ends at its next step.
  void ShowStopping();

  // "Секция 3 из 42\nВыполнено: 37 %\nСтрок: 1 234\nПрошло: 0:05\nОсталось: 0:09"
  // ("Осталось: …" while the time left cannot be estimated).
  static QString StateText(const State& state);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
