#pragma once
// Errors that end a run, as values carrying the exact message text.

#include <exception>
#include <string>
#include <utility>

namespace furnace {

// An error that ends a run. `message` is the text without the full stop that
// the error display adds (see ErrorDisplayText).
struct RunError {
  std::string message;
  bool operator==(const RunError&) const = default;
};

// The three floating-point conditions that are errors, and their texts.
enum class FloatCondition { InvalidOperation, DivisionByZero, Overflow };
const char* FloatConditionMessage(FloatCondition condition);

// Carries a RunError from the operation that raised it up to the run, which
// turns it back into a value. Nothing in the engine catches it on the way.
class RunFailure : public std::exception {
 public:
  explicit RunFailure(RunError error) : error_(std::move(error)) {}
  explicit RunFailure(FloatCondition condition) : error_{FloatConditionMessage(condition)} {}
  const RunError& error() const { return error_; }
  const char* what() const noexcept override { return error_.message.c_str(); }

 private:
  RunError error_;
};

}  // namespace furnace
