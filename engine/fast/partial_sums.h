#pragma once
// The switched sums after each event of the points that report in a step:
// the literal evaluation shows a reporting point's sum after every event,
// so those points keep a row of partial sums, [e - 1].

#include <cstddef>
#include <vector>

#include "engine/fast/event_term_sums.h"

namespace furnace {

class PartialSums {
 public:
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 22;

  // At most `entries` partial sums are kept (kMaxEntries unless set).
  void Limit(std::size_t entries) { max_entries_ = entries; }
  // Rows for the points j (1..D) with reporting[j], of `events` sums each;
  // false when they would be more than allowed (the step is then evaluated
  // literally).
  bool Prepare(const std::vector<char>& reporting, int D, int events) {
    slot_.assign(D, -1);
    int slots = 0;
    for (int j = 0; j < D; ++j)
      if (reporting[j + 1]) slot_[j] = slots++;
    if (static_cast<std::size_t>(slots) * events > max_entries_) return false;
    events_ = events;
    values_.resize(static_cast<std::size_t>(slots) * events);
    return true;
  }
  // The row of point j (0-based), or null when it does not report.
  double* RowOf(int j) {
    return slot_[j] < 0 ? nullptr : values_.data() + static_cast<std::size_t>(slot_[j]) * events_;
  }
  // The reporting points among j_begin..j_end-1 (0-based), placed in sums
  // that start at point j_begin, into `out`.
  void ReportsIn(int j_begin, int j_end, std::vector<ReportRow>& out) {
    out.clear();
    for (int j = j_begin; j < j_end; ++j)
      if (double* row = RowOf(j)) out.push_back({j - j_begin, row});
  }

 private:
  std::size_t max_entries_ = kMaxEntries;
  std::vector<int> slot_;  // [j]: row of values_, or -1
  std::vector<double> values_;
  int events_ = 0;
};

}  // namespace furnace
