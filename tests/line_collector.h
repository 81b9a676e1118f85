#pragma once
// A results sink for tests: keeps every line, or refuses lines beyond a
// capacity.

#include <string>
#include <vector>

#include "engine/model/result_sink.h"

namespace furnace {

class LineCollector : public ResultSink {
 public:
  bool AppendLine(std::string line) override {
    if (capacity >= 0 && static_cast<int>(lines.size()) >= capacity) return false;
    lines.push_back(std::move(line));
    return true;
  }
  std::vector<std::string> lines;
  int capacity = -1;  // -1: unlimited
};

}  // namespace furnace
