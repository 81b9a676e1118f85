#pragma once
// A read-only sequence of UTF-8 lines, whatever holds them.

#include <cstddef>
#include <string_view>

namespace furnace {

class LineSequence {
 public:
  virtual ~LineSequence() = default;
  virtual std::size_t size() const = 0;
  // Line i, 0 <= i < size().
  virtual std::string_view operator[](std::size_t i) const = 0;
};

}  // namespace furnace
