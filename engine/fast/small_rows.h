#pragma once
// The small table's rows and its lanes' table for one geometry: storage that
// every section of that geometry reads, on any number of threads, formed
// once a distance at a time by whichever section meets the distance first.
// What goes into the rows is the small table's (small_table.h); this file
// says how a distance's rows are claimed, held and published.
//
// Contract:
// - The rows of distance d (in steps) are functions of the geometry alone:
//   the elapsed time of a group at distance d is d * S (S > 0, no wrap), the
//   c2 rows and the sines are the section factors' of the geometry. So the
//   rows of a distance are the same whichever section forms them.
// - Every distance has an atomic state (not formed, being formed, formed,
//   flagged, no room). The first section that needs the rows claims them
//   (Claim), forms them into room that never moves (Place) and publishes
//   them with release order (Publish); the others wait for them (forming
//   them is a bounded loop that waits for nothing), forming meanwhile the
//   rows of later distances nobody has claimed, and then only read. A
//   condition flagged while they were formed is kept with them (flagged):
//   every section that meets them raises it again, so that its step is
//   replayed as the step that formed them was. Rows that found no room stay
//   without room for every section (the step is replayed).
// - The lanes' table (step_lanes.h), when there is one, holds the same
//   terms by distance; a distance's lane terms are written before its rows
//   are published, for the modes the lanes hold (LaneModes).
// - Room: `entries` doubles of rows and `lane_entries` of lanes, reserved at
//   once and touched as they are written; the bytes charged to the budget
//   once for the geometry (Make), not per section or thread.
// - Renew() makes them as new for a later run of the same geometry: every
//   distance not formed, no room used, the charge kept. The pages keep what
//   was written, so that the next run neither gives them back nor has them
//   faulted in and cleared again. That is sound for the same geometry only:
//   a section reads rows only at the offset its run formed them, and lane
//   terms only at distances it met (formed in its run); every other lane
//   term it reads is one no run of the geometry writes (+0, as on new
//   pages), since a distance's lane terms are written at fixed places with
//   the values of the geometry alone, for the modes that distance keeps.

#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/fast/cache_array.h"
#include "engine/fast/cache_budget.h"
#include "engine/model/section_state.h"

namespace furnace {

// The rows of one distance: at `offset` in the rows, those of event point p
// at (p - 1) * stride after it, [k - 1][j - 1] for `modes` modes, of which
// used[p - 1] are not all zero.
struct SmallRowsEntry {
  static constexpr int kMaxPoints = 8;
  enum State : unsigned char { kNotFormed, kBeingFormed, kFormed, kFlagged, kNoRoom };
  std::atomic<unsigned char> state{kNotFormed};
  int modes = 0;
  int stride = 0;
  std::size_t offset = 0;
  int used[kMaxPoints] = {};

  // Looks before it claims, so that threads looking for rows to form do not
  // take the entries' cache lines from the threads that read them.
  bool Claim() {
    unsigned char expected = kNotFormed;
    return state.load(std::memory_order_relaxed) == kNotFormed &&
           state.compare_exchange_strong(expected, kBeingFormed, std::memory_order_acquire);
  }
  void Unclaim() { state.store(kNotFormed, std::memory_order_release); }
  void Publish(State final_state) { state.store(final_state, std::memory_order_release); }
};

class SmallRows {
 public:
  // The lanes' rows: for each (source point, mode, point) the terms by
  // distance, zeros before distance 1 and after the distances formed.
  static constexpr int kLanePad = 8;
  static constexpr std::size_t kLaneRowLength = kStepCount + 2 * kLanePad + 1;
  static constexpr std::size_t kNoRoom = ~std::size_t{0};

  // Rows for D points of at most `entries` doubles, with lanes for
  // `lane_modes` modes of `lane_entries` doubles (0: no lanes); null when
  // the budget has room for neither (the lanes are left out first).
  static std::unique_ptr<SmallRows> Make(CacheBudget* budget, int D, std::size_t entries, int lane_modes,
                                         std::size_t lane_entries);
  // Whether Make was asked for these rows and lanes.
  bool MadeFor(std::size_t entries, int lane_modes, std::size_t lane_entries) const {
    return entries == entries_asked_ && lane_modes == lane_modes_asked_ && lane_entries == lane_entries_asked_;
  }
  // As new, on the same room (see the contract); no thread may use them.
  // Never throws.
  void Renew();
  SmallRows(const SmallRows&) = delete;
  SmallRows& operator=(const SmallRows&) = delete;

  int D() const { return D_; }
  SmallRowsEntry& At(int d) { return entries_[static_cast<std::size_t>(d)]; }
  // The start of room for `count` doubles that never moves, or kNoRoom.
  std::size_t Place(std::size_t count);
  double* Rows(std::size_t offset) { return rows_.data() + offset; }
  const double* Rows() const { return rows_.data(); }

  bool HasLanes() const { return lane_modes_ > 0; }
  int LaneModes() const { return lane_modes_; }
  const double* LaneTable() const { return lanes_.data(); }
  // Where the lane term of source point p (1-based), mode k (1-based, at
  // most LaneModes()) and point j (0-based) at distance d goes: the row of
  // (p, k), j at j * kLaneRowLength.
  double* LaneTermsAt(int p, int k, int d) {
    return lanes_.data() + (static_cast<std::size_t>(p - 1) * lane_modes_ + (k - 1)) * D_ * kLaneRowLength + d +
           kLanePad;
  }

 private:
  SmallRows(CacheBudget* budget, int D, std::size_t entries, int lane_modes, std::size_t lane_entries)
      : D_(D),
        entries_asked_(entries),
        lane_modes_asked_(lane_modes),
        lane_entries_asked_(lane_entries),
        account_(budget) {}

  const int D_;
  const std::size_t entries_asked_;
  const int lane_modes_asked_;
  const std::size_t lane_entries_asked_;
  int lane_modes_ = 0;
  CacheAccount account_;
  std::unique_ptr<SmallRowsEntry[]> entries_;  // [0..kStepCount]
  CacheArray<double> rows_, lanes_;
  std::atomic<std::size_t> used_{0};
};

}  // namespace furnace
