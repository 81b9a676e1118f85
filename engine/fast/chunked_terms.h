#pragma once
// An array of doubles at offsets [0, cap) whose memory is taken a chunk at a
// time as offsets are reserved, and never moves while it is in use: other
// threads may read and write reserved entries while more are reserved.
//
// Contract:
// - Prepare(cap, longest) (no other thread using the array) readies offsets
//   [0, cap) for entries of at most `longest` values; the chunks of earlier
//   use are kept when they are large enough.
// - Reserve(begin) (from any thread) gives the entry that starts at `begin`
//   its memory: [At(begin), At(begin) + longest) is then one block. Entries
//   must be reserved before they are published to other threads.
// - At(x) is where offset x lies, nullptr while its chunk is not reserved.
// - AlignedIndex(from): the first offset at or after `from` that lies on a
//   64-byte boundary; the chunks are placed as CacheArrayAllocator places an
//   array, so the offsets are those of one array of `cap` values.
//
// Example: Prepare(1 << 23, 300) and entries reserved up to offset 200000
// hold two chunks of 2^17 + 300 doubles (2 MB), not 64 MB.

#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/fast/cache_array.h"

namespace furnace {

class ChunkedTerms {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << 17;  // a multiple of a cache line

  void Prepare(std::size_t cap, std::size_t longest) {
    const std::size_t chunks = cap / kChunk + 1;
    if (chunks > chunks_ || longest > longest_) {
      Free();
      table_.reset(new std::atomic<double*>[chunks]());
      chunks_ = chunks;
      longest_ = longest;
    }
  }
  void Reserve(std::size_t begin) {
    std::atomic<double*>& chunk = table_[begin / kChunk];
    if (chunk.load(std::memory_order_acquire) != nullptr) return;
    // Two threads may reserve in one chunk at once: the first to place its
    // block keeps it.
    double* block = CacheArrayAllocator<double>().allocate(kChunk + longest_);
    double* none = nullptr;
    if (!chunk.compare_exchange_strong(none, block, std::memory_order_acq_rel)) CacheArrayFree<double>()(block);
  }
  double* At(std::size_t x) const {
    double* chunk = table_[x / kChunk].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : chunk + x % kChunk;
  }
  static std::size_t AlignedIndex(std::size_t from) {
    constexpr std::size_t kLine = CacheArrayAllocator<double>::kLine;
    const std::size_t byte = CacheArrayAllocator<double>::kLead + from * sizeof(double);
    return from + ((kLine - byte % kLine) % kLine) / sizeof(double);
  }

  ChunkedTerms() = default;
  ChunkedTerms(const ChunkedTerms&) = delete;
  ChunkedTerms& operator=(const ChunkedTerms&) = delete;
  ~ChunkedTerms() { Free(); }

 private:
  void Free() {
    for (std::size_t c = 0; c < chunks_; ++c)
      if (double* chunk = table_[c].exchange(nullptr)) CacheArrayFree<double>()(chunk);
  }
  std::unique_ptr<std::atomic<double*>[]> table_;
  std::size_t chunks_ = 0;
  std::size_t longest_ = 0;
};

}  // namespace furnace
