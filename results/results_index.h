#pragma once
// The numbers of every line of the results list, kept beside the lines (not
// a copy of them): 24 bytes a line, filled in parallel, extended as lines
// are appended. The list marks where each run begins; a run's lines follow
// the previous run's with nothing between them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace furnace {

// One line's numbers. `section` is 0 for a line that is not a report line
// (its numbers are then 0).
struct IndexedLine {
  double source = 0;
  double time = 0;
  std::uint32_t event = 0;  // 1, 2, ... the line's place among its run's lines of its section
  std::uint8_t section = 0;
};

class ResultsIndex {
 public:
  using LineAt = std::function<std::string_view(std::size_t)>;
  static constexpr std::size_t kBlockLines = std::size_t{1} << 16;

  // The first line of each run, ascending; lines before the first mark (or
  // all, without marks) form a run of their own.
  void SetRunStarts(std::vector<std::size_t> run_starts);

  // Reads lines size()..count-1 through `line` (called from up to `threads`
  // threads at once, so it must be safe to call concurrently) and adds their
  // numbers. The run starts must already cover these lines.
  void Extend(std::size_t count, const LineAt& line, int threads = 0);

  std::size_t size() const { return count_; }
  const IndexedLine& operator[](std::size_t i) const {
    return blocks_[i / kBlockLines][i % kBlockLines];
  }

  // The runs, numbered from 1 in list order, and the run of line i.
  int RunCount() const;
  int RunOf(std::size_t i) const;
  // Lines [first, second) of run `run` (1..RunCount()), cut to size().
  std::pair<std::size_t, std::size_t> RunLines(int run) const;

  // Bytes allocated for the numbers.
  std::size_t AllocatedBytes() const;

 private:
  IndexedLine& At(std::size_t i) { return blocks_[i / kBlockLines][i % kBlockLines]; }
  // Run starts with an implicit run at line 0 when the first mark is later.
  std::vector<std::size_t> starts_{0};
  std::vector<std::unique_ptr<IndexedLine[]>> blocks_;
  std::size_t count_ = 0;
};

}  // namespace furnace
