#include "engine/fast/factor_tables.h"

#include <algorithm>

namespace furnace {

FactorTables::FactorTables(int D, int K, std::size_t max_values, CacheBudget* budget,
                           std::atomic<std::size_t>* shared_values, std::size_t shared_cap)
    : D_(D),
      max_values_(max_values),
      shared_values_(shared_values),
      shared_cap_(shared_cap),
      slots_(new CacheEntry[kStepCount + 1]),
      term_account_(budget) {
  // Memory a chunk at a time, as the rows are placed.
  terms_.Prepare(kMaxTermEntries, static_cast<std::size_t>(K) * D);
}

FactorTables::~FactorTables() {
  if (shared_values_ != nullptr) shared_values_->fetch_sub(values_.load(), std::memory_order_relaxed);
}

CacheEntry& FactorTables::ByTime(std::int64_t time) {
  const std::lock_guard<std::mutex> lock(by_time_mutex_);
  // Nodes never move: the entry stays where it is as others are added.
  return by_time_.try_emplace(time).first->second;
}

bool FactorTables::TakeValues(std::size_t count) {
  const auto take = [count](std::atomic<std::size_t>& values, std::size_t cap) {
    std::size_t held = values.load(std::memory_order_relaxed);
    do {
      if (held > cap || cap - held < count) return false;
    } while (!values.compare_exchange_weak(held, held + count, std::memory_order_relaxed));
    return true;
  };
  if (!take(values_, max_values_)) return false;
  if (shared_values_ != nullptr && !take(*shared_values_, shared_cap_)) {
    values_.fetch_sub(count, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void FactorTables::PlaceRows(CacheEntry& entry, std::size_t count, bool split) {
  // At least one value, so that the rows of an elapsed time whose modes are
  // all negligible still have an address.
  if (split)
    entry.split_rows.reset(CacheArrayAllocator<SplitFactor>().allocate(std::max<std::size_t>(count, 1)));
  else
    entry.rows.reset(CacheArrayAllocator<Extended>().allocate(std::max<std::size_t>(count, 1)));
  entry.split = split;
  entry.terms.reset(new TermSlot[static_cast<std::size_t>(D_)]);
}

std::size_t FactorTables::PlaceTerms(std::size_t count) {
  if (TermsFull()) return kNoTerms;
  std::size_t used = terms_used_.load(std::memory_order_relaxed);
  std::size_t start = 0, end = 0;
  do {
    // Every row starts on a cache line, so that a block's terms do.
    start = ChunkedTerms::AlignedIndex(used);
    end = start + count;
    if (end > kMaxTermEntries) {
      terms_full_.store(true, std::memory_order_relaxed);
      return kNoTerms;
    }
  } while (!terms_used_.compare_exchange_weak(used, end, std::memory_order_relaxed));
  if (!term_account_.Charge(end * sizeof(double))) {
    terms_full_.store(true, std::memory_order_relaxed);
    return kNoTerms;
  }
  terms_.Reserve(start);
  return start;
}

}  // namespace furnace
