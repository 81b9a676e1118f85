#include "engine/fast/small_rows.h"

#include <memory>

namespace furnace {

std::unique_ptr<SmallRows> SmallRows::Make(CacheBudget* budget, int D, std::size_t entries, int lane_modes,
                                           std::size_t lane_entries) {
  std::unique_ptr<SmallRows> rows(new SmallRows(budget, D, entries, lane_modes, lane_entries));
  if (lane_entries > 0 && rows->account_.Charge((entries + lane_entries) * sizeof(double))) {
    rows->lane_modes_ = lane_modes;
  } else if (!rows->account_.Charge(entries * sizeof(double))) {
    return nullptr;
  }
  rows->entries_.reset(new SmallRowsEntry[kStepCount + 1]);
  // Reserved once: the rows never move while other threads read them. The
  // rows' pages are touched as rows are written (their room is a bound).
  // The lanes are written whole, a distance at a time across every row, and
  // read a cache line from each of many rows (8 KB apart) for every event.
  // Both ask for huge pages, which the threads fault in once per 2 MB and
  // read through one TLB entry: in small pages, the sections of a geometry
  // forming their rows together queued on the page table's lock, and the
  // rows' thousands of pages took a millisecond to give back when the next
  // run began.
  rows->rows_.reserve(entries, CachePages::kHuge);
  if (rows->lane_modes_ > 0) rows->lanes_.reserve(lane_entries, CachePages::kHuge);
  return rows;
}

void SmallRows::Renew() {
  // In place: nothing is allocated as a run starts.
  for (int d = 0; d <= kStepCount; ++d) {
    std::destroy_at(&At(d));
    std::construct_at(&At(d));
  }
  used_.store(0, std::memory_order_relaxed);
}

std::size_t SmallRows::Place(std::size_t count) {
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    // coverage: the small table's bound holds in every test furnace (see
    // SmallTable::Meet).
    if (used + count > rows_.capacity()) return kNoRoom;  // GCOVR_EXCL_LINE
  } while (!used_.compare_exchange_weak(used, used + count, std::memory_order_relaxed));
  return used;
}

}  // namespace furnace
