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
// - CacheAccount is the one place that takes bytes from a budget: the bytes
//   one cache holds, charged as it grows (Charge), from any thread, and
//   given back when the account is destroyed.
//
// Example: a computation on 15 threads gives its workspaces and its shared
// factor tables one budget of kDefaultBytes; tables that already hold 8 MB
// of term rows for a large geometry keep them for the later sections of
// that geometry, and the other caches share the rest.

#include <atomic>
#include <cstddef>
#include <mutex>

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

class CacheAccount {
 public:
  explicit CacheAccount(CacheBudget* budget = nullptr) : budget_(budget) {}
  ~CacheAccount() {
    if (budget_ != nullptr) budget_->Give(charged_.load(std::memory_order_relaxed));
  }
  CacheAccount(const CacheAccount&) = delete;
  CacheAccount& operator=(const CacheAccount&) = delete;

  // Whether the cache may grow to `bytes` in all: the bytes it has taken so
  // far stay charged until the account is destroyed (they stay resident and
  // are used again). In steps of a megabyte, so that the shared count is
  // seldom touched; near the end of the budget, just what is needed. Without
  // a budget every charge is allowed.
  bool Charge(std::size_t bytes) {
    if (bytes <= charged_.load(std::memory_order_relaxed)) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t charged = charged_.load(std::memory_order_relaxed);
    if (bytes <= charged) return true;
    if (budget_ != nullptr) {
      constexpr std::size_t kStep = std::size_t{1} << 20;
      const std::size_t more = bytes - charged;
      const std::size_t rounded = (more + kStep - 1) / kStep * kStep;
      if (budget_->Take(rounded)) {
        charged_.store(charged + rounded, std::memory_order_relaxed);
        return true;
      }
      if (!budget_->Take(more)) return false;
    }
    charged_.store(bytes, std::memory_order_relaxed);
    return true;
  }

 private:
  CacheBudget* const budget_;
  std::atomic<std::size_t> charged_{0};
  std::mutex mutex_;
};

}  // namespace furnace
