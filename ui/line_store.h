#pragma once
// The lines of the results list, stored compactly: UTF-8 bytes in large
// blocks, one after another, and the end of each line within its block. A
// line costs its bytes plus 4 bytes, and at most one block stands partly
// unused, so millions of lines take little more than their text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/line_sequence.h"

class LineStore : public furnace::LineSequence {
 public:
  // Bytes per text block; a longer line gets a block of its own.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  // Line ends per index block.
  static constexpr std::size_t kEndsPerBlock = std::size_t{1} << 16;

  LineStore() = default;
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  // Stores `line` after the others. Returns false, and stores nothing, when
  // memory runs out or the store already holds `max_lines` lines. Example:
  // Append("a"), Append("бв") -> size() == 2, (*this)[1] == "бв".
  bool Append(std::string_view line);

  std::size_t size() const override { return count_; }
  // Line i (0-based, i < size()); valid until the store is destroyed.
  std::string_view operator[](std::size_t i) const override;

  // The bytes the store has allocated for text and index.
  std::size_t AllocatedBytes() const;

  // At most this many lines (a view counts rows in an int).
  void SetMaxLines(std::size_t max_lines) { max_lines_ = max_lines; }

  // Marks that a run begins with the next line appended. The lines are not
  // changed: the marks lie beside them, for the windows that tell runs apart.
  void MarkRunStart() { run_starts_.push_back(count_); }
  // The first line of each marked run, ascending (a run without lines has
  // the same first line as the run after it).
  const std::vector<std::size_t>& RunStarts() const { return run_starts_; }

 private:
  struct TextBlock {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t first_line = 0;  // index of its first line
  };

  std::vector<TextBlock> text_;
  // ends_[i / kEndsPerBlock][i % kEndsPerBlock]: where line i ends in its
  // text block.
  std::vector<std::unique_ptr<std::uint32_t[]>> ends_;
  std::size_t count_ = 0;
  std::vector<std::size_t> run_starts_;
  std::size_t max_lines_ = static_cast<std::size_t>(-1);
};
