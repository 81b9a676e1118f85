#pragma once
// Errors that end a run, as values carrying the exact message text.

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace furnace {

// Where a text that did not parse came from: a global field, or one field of
// a section (1..42). Kept as plain numbers so that this header needs nothing
// of the run: `global` is a GlobalField, `section_field` a SectionField.
struct FieldLocation {
  int section = 0;  // 0 for a global field
  int field = 0;    // the GlobalField (section 0) or SectionField value
  bool operator==(const FieldLocation&) const = default;
};

// An error that ends a run. `message` is the text without the full stop that
// the error display adds (see ErrorDisplayText). Two errors are equal when
// they say the same thing and both are or are not a stop; where the text
// came from is extra information for the user interface.
struct RunError {
  RunError() = default;
  RunError(std::string text, std::optional<FieldLocation> where = std::nullopt,
           bool was_stopped = false)
      : message(std::move(text)), field(where), stopped(was_stopped) {}

  std::string message;
  // The field whose text did not parse, for a conversion error of the run.
  std::optional<FieldLocation> field;
  // True when the run was stopped on request (RunOptions::stop): not a
  // failure, nothing to show; `message` then is kRunStopped.
  bool stopped = false;
  // Where the run ended: the section (1..42; 0 for a global text or when
  // not known) and, within it, the step (1..1000) that raised the error, or
  // for a stop the last step completed; 0 when it ended before the
  // section's first step (its texts, its set-up, or a stop between sections).
  int section = 0;
  int step = 0;
  bool operator==(const RunError& other) const {
    return message == other.message && stopped == other.stopped;
  }
};

// The message of a run stopped on request.
inline constexpr const char* kRunStopped = "Run stopped";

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
  // Records where the error was raised, unless an inner place already did.
  void Locate(int section, int step) {
    if (error_.section != 0) return;
    error_.section = section;
    error_.step = step;
  }
  const char* what() const noexcept override { return error_.message.c_str(); }

 private:
  RunError error_;
};

}  // namespace furnace
