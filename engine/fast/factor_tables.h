#pragma once
// The c2 cache and the term rows of one geometry: storage that the sections
// of that geometry share, on any number of threads at once. What goes into
// the entries, and how it is formed, is SectionFactors' (section_factors.h);
// this file says how entries are claimed, held and published.
//
// Contract:
// - Every entry (the c2 rows of an elapsed time, CacheEntry; the term rows
//   of such rows and an event point, TermSlot) has an atomic state: not
//   formed, being formed, formed. The first thread that needs an entry
//   claims it (Claim) and forms it; the others see it formed (Formed, with
//   acquire order: its fields are then complete and never change again), or
//   go their own way meanwhile: the c2 rows are waited for (forming them is
//   a bounded loop that waits for nothing), term rows being formed are
//   summed by factor rows instead. An entry that could not be kept (no room)
//   goes back to not formed (Unclaim).
// - A condition flagged while an entry was formed is kept with it
//   (`flagged`): whoever uses the entry raises it again, so that the step
//   using it is replayed as the step that formed it is.
// - Entries are never moved or freed while the tables live; the rows of a
//   slot (an elapsed time of d whole steps) are found by index, those of
//   other elapsed times (where StepTime wraps) by the time, under a lock.
// - Room: the c2 values of all entries are at most `max_values` (and within
//   the store's shared cap, when one is given); the term rows at most
//   kMaxTermEntries doubles, charged to the budget on the tables' own
//   account (CacheAccount) as they are placed.
//
// Example: 15 threads computing sections of D = 40 with the same L, A, K and
// S share one FactorTables: each distance's c2 rows and each (distance,
// event point) pair's term rows are formed once, by whichever thread meets
// them first.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/fast/cache_array.h"
#include "engine/fast/cache_budget.h"
#include "engine/fast/chunked_terms.h"
#include "engine/fast/small_rows.h"
#include "engine/model/section_state.h"
#include "engine/numbers/x87.h"

namespace furnace {

// A c2 value kept as two doubles whose sum it is exactly: the 80-bit value
// is then a plain load and an exact add, where a load of the 80-bit format
// costs several times that.
struct SplitFactor {
  double hi, lo;
};

// kFlaggedEntry: formed, and a condition was flagged while it was formed
// (term rows, which tell it by their state alone).
enum EntryState : unsigned char { kNotFormed = 0, kBeingFormed = 1, kFormedEntry = 2, kFlaggedEntry = 3 };

// The term rows of one elapsed time's c2 rows for one event point: at
// `terms` (in the tables' terms), for `modes` modes.
struct TermSlot {
  std::atomic<unsigned char> state{kNotFormed};
  int modes = 0;
  const double* terms = nullptr;
};

// The c2 rows of one elapsed time, with the term rows of each event point.
struct CacheEntry {
  std::atomic<unsigned char> state{kNotFormed};
  bool split = false;    // the rows are split pairs, else 80-bit values
  bool flagged = false;  // a condition was flagged while they were formed
  int modes = -1;
  int slot = -1;  // its distance in steps, or -1 (by the time itself)
  Extended* rows = nullptr;           // in the tables' arena
  SplitFactor* split_rows = nullptr;  // or these
  TermSlot* terms = nullptr;                // [p - 1], p = 1..D, in the tables' arena
  mutable std::atomic<bool> has_terms{false};  // whether any term rows were formed

  bool Formed() const { return state.load(std::memory_order_acquire) == kFormedEntry; }
  // True when this thread is to form the entry (it was not formed, and no
  // one else is forming it).
  bool Claim() {
    unsigned char expected = kNotFormed;
    return state.compare_exchange_strong(expected, kBeingFormed, std::memory_order_acquire);
  }
  void Unclaim() { state.store(kNotFormed, std::memory_order_release); }
  void Publish() { state.store(kFormedEntry, std::memory_order_release); }
};

// Room that is taken a piece at a time and freed all at once: pieces taken
// one after another lie one after another, as in one array, so that the
// rows and term slots of neighbouring distances share pages and cache lines.
// Take is safe from any thread.
class RowArena {
 public:
  RowArena() = default;
  RowArena(const RowArena&) = delete;
  RowArena& operator=(const RowArena&) = delete;
  // `bytes` of room aligned to `align` (a power of two, at most 64).
  void* Take(std::size_t bytes, std::size_t align);

 private:
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  std::mutex mutex_;
  std::vector<std::unique_ptr<unsigned char[], CacheArrayFree<unsigned char>>> chunks_;
  std::size_t used_ = 0, size_ = 0;  // of the last chunk
};

class FactorTables {
 public:
  static constexpr std::size_t kMaxTermEntries = std::size_t{1} << 23;
  static constexpr std::size_t kNoTerms = ~std::size_t{0};

  // Tables for sections of D points and K modes whose c2 values take at most
  // `max_values` values, within `*shared_values` of `shared_cap` too when
  // given; the term rows charged to `budget` (if any).
  FactorTables(int D, int K, std::size_t max_values, CacheBudget* budget,
               std::atomic<std::size_t>* shared_values = nullptr, std::size_t shared_cap = 0);
  FactorTables(const FactorTables&) = delete;
  FactorTables& operator=(const FactorTables&) = delete;
  ~FactorTables();

  std::size_t MaxValues() const { return max_values_; }
  // The entry of slot 0..kStepCount (an elapsed time of whole steps).
  CacheEntry& Slot(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
  const CacheEntry& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  // The entry of the elapsed time `time` where StepTime wraps, made (not
  // formed) the first time it is asked for.
  CacheEntry& ByTime(std::int64_t time);

  // Room for `count` more c2 values: false (nothing taken) beyond the caps.
  bool TakeValues(std::size_t count);
  // Gives the entry claimed by this thread its rows (`split` or 80-bit, of
  // `count` values) and its term slots; Publish it afterwards.
  void PlaceRows(CacheEntry& entry, std::size_t count, bool split);

  // The start of room for `count` term values that never moves, or kNoTerms
  // once the term rows are full (the cap or the budget): then no later rows
  // are placed either.
  std::size_t PlaceTerms(std::size_t count);
  bool TermsFull() const { return terms_full_.load(std::memory_order_relaxed); }
  double* TermsAt(std::size_t offset) const { return terms_.At(offset); }

  // The small table's rows of this geometry (small_rows.h), made by the
  // first section that asks, with room for `entries` doubles and lanes for
  // `lane_modes` modes in `lane_entries` (0: none); null where the budget
  // refused them (for every later section too). Where rows renewed from a
  // last run of the same geometry were handed in (KeepSmallRows) and were
  // made for the same room, they are these rows.
  SmallRows* SmallRowsFor(std::size_t entries, int lane_modes, std::size_t lane_entries);
  // Hands in renewed rows of this geometry (SmallRows::Renew), before any
  // section asks for them.
  void KeepSmallRows(std::unique_ptr<SmallRows> renewed) { renewed_ = std::move(renewed); }
  // Takes the small rows out of the tables (null where none were made or
  // kept); no section may hold the tables.
  std::unique_ptr<SmallRows> TakeSmallRows() { return small_ != nullptr ? std::move(small_) : std::move(renewed_); }

 private:
  const int D_;
  const std::size_t max_values_;
  std::atomic<std::size_t> values_{0};
  std::atomic<std::size_t>* const shared_values_;
  const std::size_t shared_cap_;
  std::unique_ptr<CacheEntry[]> slots_;
  RowArena rows_arena_, slots_arena_;
  std::mutex by_time_mutex_;
  std::unordered_map<std::int64_t, CacheEntry> by_time_;
  CacheAccount term_account_;
  ChunkedTerms terms_;
  std::atomic<std::size_t> terms_used_{0};
  std::atomic<bool> terms_full_{false};
  CacheBudget* const budget_;
  std::mutex small_mutex_;
  bool small_asked_ = false;
  std::unique_ptr<SmallRows> small_;
  std::unique_ptr<SmallRows> renewed_;
};

}  // namespace furnace
