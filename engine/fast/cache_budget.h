#pragma once
// The bytes that the fast evaluations of one computation may spend on their
// optional caches together (the term rows, the small tables and the carried sums),
// whatever the number of threads.
//
// Contract:
// - Take(bytes) reserves `bytes` when that many are left and says whether it
//   did; Give(bytes) returns bytes taken before. Both may be called from any
//   thread at once.
// - A cache that is refused bytes stops growing: its evaluation goes on by
//   the ways that need no more cache, with the same results, only slower.
//
// Example: a computation on 15 threads gives its workspaces one budget of
// kDefaultBytes; a workspace that already holds 8 MB of term rows for a
// large section keeps them for its later sections, and the others share the
// rest.

#include <atomic>
#include <cstddef>

namespace furnace {

class CacheBudget {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{128} << 20;

  explicit CacheBudget(std::size_t bytes = kDefaultBytes) : left_(bytes) {}

  bool Take(std::size_t bytes) {
    std::size_t left = left_.load(std::memory_order_relaxed);
    do {
      if (left < bytes) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes, std::memory_order_relaxed));
    return true;
  }
  void Give(std::size_t bytes) { left_.fetch_add(bytes, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> left_;
};

}  // namespace furnace
