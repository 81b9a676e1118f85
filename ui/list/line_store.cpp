#include "ui/list/line_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

bool LineStore::Append(std::string_view line) {
  if (count_ >= max_lines_) return false;
  // A line end must fit the 32-bit index.
  if (line.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  try {
    // Room for the end first, then for the text. A failure leaves the store
    // as it was: a block that could not be added is freed again.
    if (count_ / kEndsPerBlock >= ends_.size()) {
      ends_.push_back(std::make_unique<std::uint32_t[]>(kEndsPerBlock));
    }
    if (text_.empty() || text_.back().capacity - text_.back().used < line.size()) {
      TextBlock block;
      block.capacity = std::max(kBlockBytes, line.size());
      block.bytes.reset(new char[block.capacity]);
      block.first_line = count_;
      text_.push_back(std::move(block));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  TextBlock& block = text_.back();
  if (!line.empty()) std::memcpy(block.bytes.get() + block.used, line.data(), line.size());
  block.used += line.size();
  ends_[count_ / kEndsPerBlock][count_ % kEndsPerBlock] = static_cast<std::uint32_t>(block.used);
  ++count_;
  return true;
}

std::string_view LineStore::operator[](std::size_t i) const {
  // The last block whose first line is at or before i.
  const auto after = std::upper_bound(text_.begin(), text_.end(), i,
                                      [](std::size_t line, const TextBlock& b) {
                                        return line < b.first_line;
                                      });
  const TextBlock& block = *(after - 1);
  const std::size_t end = ends_[i / kEndsPerBlock][i % kEndsPerBlock];
  const std::size_t start =
      i == block.first_line ? 0 : ends_[(i - 1) / kEndsPerBlock][(i - 1) % kEndsPerBlock];
  return std::string_view(block.bytes.get() + start, end - start);
}

std::size_t LineStore::AllocatedBytes() const {
  std::size_t bytes = ends_.size() * kEndsPerBlock * sizeof(std::uint32_t);
  for (const TextBlock& block : text_) bytes += block.capacity;
  return bytes + text_.capacity() * sizeof(TextBlock) +
         ends_.capacity() * sizeof(std::unique_ptr<std::uint32_t[]>);
}
