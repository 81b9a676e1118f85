#pragma once
// How Form2 hands over a change that sets many field texts at once, so that
// the change is undone as one step (FieldTextHistory keeps them). Form2
// knows only this interface: the history itself knows the windows.

#include <functional>

#include <QString>

class FieldTextChangeRecorder {
 public:
  virtual ~FieldTextChangeRecorder() = default;

  // Runs `change`, which sets field texts, and keeps what it changed as one
  // step named `label`.
  virtual void RecordChange(const QString& label, const std::function<void()>& change) = 0;
};
