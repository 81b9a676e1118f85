#include "engine/fast/factor_tables.h"

#include <algorithm>
#include <new>

namespace furnace {

FactorTables::FactorTables(int D, int K, std::size_t max_values, CacheBudget* budget,
                           std::atomic<std::size_t>* shared_values, std::size_t shared_cap)
    : D_(D),
      max_values_(max_values),
      shared_values_(shared_values),
      shared_cap_(shared_cap),
      slots_(new CacheEntry[kStepCount + 1]),
      term_account_(budget),
      budget_(budget) {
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

void* RowArena::Take(std::size_t bytes, std::size_t align) {
  const std::lock_guard<std::mutex> lock(mutex_);
  unsigned char* base = chunks_.empty() ? nullptr : chunks_.back().get();
  std::size_t start = 0;
  if (base != nullptr) {
    const auto address = reinterpret_cast<std::uintptr_t>(base + used_);
    start = used_ + ((align - address % align) % align);
  }
  if (base == nullptr || start + bytes > size_) {
    // A chunk starts on a cache line (CacheArrayAllocator: 16 bytes past one).
    size_ = std::max(kChunkBytes, bytes + 64);
    chunks_.emplace_back(CacheArrayAllocator<unsigned char>().allocate(size_));
    base = chunks_.back().get();
    start = 64 - CacheArrayAllocator<unsigned char>::kLead;
  }
  used_ = start + bytes;
  return base + start;
}

void FactorTables::PlaceRows(CacheEntry& entry, std::size_t count, bool split) {
  // At least one value, so that the rows of an elapsed time whose modes are
  // all negligible still have an address. Each entry's rows start on a
  // cache line, so that a block's rows do.
  const std::size_t n = std::max<std::size_t>(count, 1);
  if (split)
    entry.split_rows = static_cast<SplitFactor*>(rows_arena_.Take(n * sizeof(SplitFactor), 64));
  else
    entry.rows = static_cast<Extended*>(rows_arena_.Take(n * sizeof(Extended), 64));
  entry.split = split;
  void* slots = slots_arena_.Take(static_cast<std::size_t>(D_) * sizeof(TermSlot), alignof(TermSlot));
  entry.terms = new (slots) TermSlot[static_cast<std::size_t>(D_)];
}

SmallRows* FactorTables::SmallRowsFor(std::size_t entries, int lane_modes, std::size_t lane_entries) {
  const std::lock_guard<std::mutex> lock(small_mutex_);
  if (!small_asked_) {
    small_asked_ = true;
    if (renewed_ != nullptr && renewed_->MadeFor(entries, lane_modes, lane_entries)) {
      small_ = std::move(renewed_);
    } else {
      renewed_.reset();  // its charge given back first
      small_ = SmallRows::Make(budget_, D_, entries, lane_modes, lane_entries);
    }
  }
  return small_.get();
}

std::size_t FactorTables::PlaceTerms(std::size_t count) {
  if (TermsFull()) return kNoTerms;
  std::size_t used = terms_used_.load(std::memory_order_relaxed);
  std::size_t start = 0, end = 0;
  bool room = true;
  do {
    // Every row starts on a cache line, so that a block's terms do.
    start = ChunkedTerms::AlignedIndex(used);
    end = start + count;
    room = end <= kMaxTermEntries;
  } while (room && !terms_used_.compare_exchange_weak(used, end, std::memory_order_relaxed));
  if (!room || !term_account_.Charge(end * sizeof(double))) {
    terms_full_.store(true, std::memory_order_relaxed);
    return kNoTerms;
  }
  terms_.Reserve(start);
  return start;
}

}  // namespace furnace
