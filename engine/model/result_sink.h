#pragma once
// Where the run puts its report lines: one whole line at a time, appended at
// the end, as soon as the line is formed.

#include <string>

namespace furnace {

// The message of the error that ends a run whose sink refuses a line.
inline constexpr const char* kUnableToInsertLine = "Unable to insert a line";

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // Appends one UTF-8 line. Returns false only when the sink truly cannot take
  // it (out of memory); the run then ends with "Unable to insert a line".
  virtual bool AppendLine(std::string line) = 0;
};

}  // namespace furnace
