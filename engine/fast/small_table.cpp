#include "engine/fast/small_table.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <immintrin.h>

namespace furnace {
namespace {

// The elapsed time of distance d (in steps) for the events of `group`: that
// of step group.step + d - 1, the step at which they are d steps old (no
// wrap).
Extended ElapsedAt(const SectionFactors& factors, const SectionState& s, const EventGroup& group, int d) {
  return ElapsedTime<QuietOps>(StepTimeOf(group.step + d - 1, factors.S()), s.SwitchTime[group.first]);
}

}  // namespace

std::size_t SmallTable::Entries(const SectionFactors& f) {
  const int D = f.D();
  if (!(D >= 1 && D <= kSmallPoints && f.K() >= 1 && f.S() > 0 && f.NeverWraps())) return 0;
  const std::size_t per_mode = static_cast<std::size_t>(D) * D;
  const std::size_t limit = kMaxSmallTableEntries / per_mode;
  const std::size_t rows = f.KeptModeRowsBound(kStepCount, limit + 1);
  return rows <= limit ? std::max<std::size_t>(rows, 1) * per_mode : 0;
}

void SmallTable::Start(SectionFactors& factors, LaneAdds step_lanes) {
  const int D = factors.D();
  formed_ahead_ = 0;
  lane_steps_ = 0;
  // The lanes hold every mode kept at distance 1, the most at any distance.
  // The geometry's rows are made by its first section, with lanes where
  // that section may take them.
  const int lane_modes =
      step_lanes == LaneAdds::X87 ? 0 : static_cast<int>(factors.KeptModeRowsBound(1, factors.K()));
  rows_ = factors.Tables().SmallRowsFor(Entries(factors), lane_modes, StepLanes::Entries(D, lane_modes));
  active_ = rows_ != nullptr;
  step_lanes_ = active_ && rows_->HasLanes() ? step_lanes : LaneAdds::X87;
  lanes_.Start(D, active_ ? rows_->LaneModes() : 0, step_lanes_, active_ ? rows_->LaneTable() : nullptr);
  if (active_) {
    rows_base_ = rows_->Rows();
    met_.assign(kStepCount + 1, nullptr);
  }
}

bool SmallTable::Meet(const SectionFactors& factors, const SectionState& s, const EventGroup& group, int d) {
  SmallRowsEntry& entry = rows_->At(d);
  unsigned char state = entry.state.load(std::memory_order_acquire);
  while (state < SmallRowsEntry::kFormed) {
    if (state == SmallRowsEntry::kNotFormed && entry.Claim()) {
      if (!FormRows(factors, ElapsedAt(factors, s, group, d), d, entry)) return false;
    } else if (x87::ErrorFlagged() || !FormLater(factors, s, group, d)) {
      // Another thread forms these rows (a loop over modes and points that
      // waits for nothing), and every later distance within reach is
      // claimed too.
      // coverage: only when other threads form all those rows at that moment.
      _mm_pause();  // GCOVR_EXCL_LINE
    }
    state = entry.state.load(std::memory_order_acquire);
  }
  // coverage: the bound holds wherever a mode's factor falls with the
  // elapsed time, in every test furnace; beyond it the step is replayed
  // like a flagged one.
  if (state == SmallRowsEntry::kNoRoom) return false;  // GCOVR_EXCL_LINE
  if (state == SmallRowsEntry::kFlagged) RaiseInvalidOperation();
  // coverage: the lanes hold the modes of distance 1, the most FormRows
  // keeps wherever a mode's factor falls with the elapsed time.
  if (entry.modes > lanes_.Modes()) lanes_.Stop();  // GCOVR_EXCL_LINE
  met_[d] = &entry;
  if (lanes_.On()) lanes_.NoteModes(d, entry.used);
  return true;
}

bool SmallTable::FormRows(const SectionFactors& factors, Extended elapsed, int d, SmallRowsEntry& entry) {
  // The condition of these rows alone is kept with them: after a condition
  // flagged before in this step (which replays it) they are not formed.
  // coverage: the adds of a step's earlier groups flag nothing in any test
  // furnace (its sums stay finite); the rows are then left to the next
  // section that meets them.
  if (x87::ErrorFlagged()) {  // GCOVR_EXCL_LINE
    entry.Unclaim();          // GCOVR_EXCL_LINE
    return false;             // GCOVR_EXCL_LINE
  }
  // A small section is one block: its rows are [k - 1][j - 1].
  const int D = factors.D();
  std::size_t offset = SmallRows::kNoRoom;
  int modes = 0;
  try {
    modes = factors.FormRows(elapsed, scratch_);
    offset = rows_->Place(static_cast<std::size_t>(modes) * D * D);
    // coverage: the rows' scratch refused by the system (std::bad_alloc).
  } catch (...) {     // GCOVR_EXCL_LINE
    entry.Unclaim();  // GCOVR_EXCL_LINE
    throw;            // GCOVR_EXCL_LINE
  }
  // coverage: as the bound in Meet.
  if (offset == SmallRows::kNoRoom) {          // GCOVR_EXCL_LINE
    entry.Publish(SmallRowsEntry::kNoRoom);    // GCOVR_EXCL_LINE
    return false;                              // GCOVR_EXCL_LINE
  }
  const std::size_t stride = static_cast<std::size_t>(modes) * D;
  double* out = rows_->Rows(offset);
  const bool lanes = rows_->HasLanes() && modes <= rows_->LaneModes();
  for (int p = 1; p <= D; ++p) {
    int used = 0;
    for (int k = 1; k <= modes; ++k) {
      const Extended source_sine = factors.Sine(k, p);
      const Extended* c2 = scratch_.rows.data() + static_cast<std::size_t>(k - 1) * D;
      double* lane = lanes ? rows_->LaneTermsAt(p, k, d) : nullptr;
      bool nonzero = false;
      for (int j = 0; j < D; ++j, ++out) {
        *out = SwitchedTerm<QuietOps>(source_sine, c2[j]);
        nonzero |= *out != 0.0;
        if (lanes) lane[j * StepLanes::kRowLength] = *out;
      }
      if (nonzero) used = k;
    }
    entry.used[p - 1] = used;
  }
  // A condition planted by a test, as a fault in these rows raises it.
  if (factors.PlantedRowsDistance() == d) RaiseInvalidOperation();
  entry.modes = modes;
  entry.stride = static_cast<int>(stride);
  entry.offset = offset;
  // A slow thread planted by a test: the sections waiting for these rows
  // form the next distance's meanwhile.
  if (factors.PlantedHeldDistance() == d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (rows_->At(d + 1).state.load(std::memory_order_acquire) < SmallRowsEntry::kFormed &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
  entry.Publish(x87::ErrorFlagged() ? SmallRowsEntry::kFlagged : SmallRowsEntry::kFormed);
  return true;
}

bool SmallTable::FormLater(const SectionFactors& factors, const SectionState& s, const EventGroup& group, int d) {
  const int last = std::min(d + kFormLaterReach, kStepCount - group.step + 1);
  int later = d + 1;
  while (later <= last && !rows_->At(later).Claim()) ++later;
  if (later > last) return false;
  FormRows(factors, ElapsedAt(factors, s, group, later), later, rows_->At(later));
  x87::ClearFlags();
  return true;
}

bool SmallTable::FormAhead(const SectionFactors& factors, const SectionState& s, int block,
                           const std::vector<EventGroup>& groups) {
  // The first group is the furthest from every step of the block; its
  // elapsed time at distance d is that of step front.step + d - 1.
  const EventGroup& front = groups.front();
  const int last = std::min(block + lanes_.Width() - 1, kStepCount) - front.step + 1;
  for (int d = formed_ahead_ + 1; d <= last; ++d) {
    if (met_[d] != nullptr) continue;
    if (!Meet(factors, s, front, d) || x87::ErrorFlagged()) return false;
  }
  formed_ahead_ = std::max(formed_ahead_, last);
  // The rows of a distance the next blocks reach, formed before any section
  // needs them (FormLater clears what they flag, so not after a flag).
  if (!x87::ErrorFlagged()) FormLater(factors, s, front, last);
  return true;
}

template <int kD, class Adds>
[[gnu::always_inline]] inline bool SmallTable::SumFor(const SectionFactors& factors, const SectionState& s, int t,
                                                      const std::vector<EventGroup>& groups, Adds adds,
                                                      double* out) {
  alignas(32) double acc[8] = {};
  const double* rows = nullptr;
  std::size_t stride = 0;
  const int* modes = nullptr;
  const ReportRow* reports = reports_.data();
  const std::size_t report_count = reports_.size();
  SumEventTerms(groups.data(), groups.size(), MakeTermSource(
      [&](std::size_t, const EventGroup& group) __attribute__((always_inline)) {
        // Without a wrap the elapsed time of a group is (t - step + 1) * S:
        // that of distance d (ElapsedAt gives the step's own StepTime).
        const int d = t - group.step + 1;
        const SmallRowsEntry* entry = met_[d];
        if (entry == nullptr) {
          // The rows hold the terms of every source point, also of those
          // that have no event here: where any of that flagged, the step is
          // replayed and the section goes on by step rows.
          // coverage: no test furnace has a term of a point without an
          // event flag while the events' own terms do not, nor more modes
          // than the bound; the fallback is the replay every other flag
          // takes.
          if (!Meet(factors, s, group, d) || x87::ErrorFlagged()) {
            active_ = false;  // GCOVR_EXCL_LINE
            return false;     // GCOVR_EXCL_LINE
          }
          entry = met_[d];
        }
        rows = rows_base_ + entry->offset;
        stride = static_cast<std::size_t>(entry->stride);
        modes = entry->used;
        return true;
      },
      [&](int e) __attribute__((always_inline)) {
        const int p = s.SwitchPoint[e] - 1;
        adds.template Rows<kD>(acc, rows + p * stride, modes[p]);
      },
      [&](int e) __attribute__((always_inline)) { NoteReports(reports, report_count, acc, e); }));
  std::copy(acc, acc + kD, out);
  return active_;
}

bool SmallTable::Sum(const SectionFactors& factors, const SectionState& s, int t,
                     const std::vector<EventGroup>& groups, bool keep_partials, PartialSums& partials,
                     LaneAdds lanes, double* acc) {
  // A block's lanes read every distance its steps reach, met by this
  // section first; a block past the last step would read distances beyond,
  // which other sections may be forming: the last steps take the per-event
  // path instead.
  if (lanes_.On() && lanes_.BlockOf(t) + lanes_.Width() - 1 <= kStepCount) {
    // The rows ahead hold terms the literal run may not form yet: a flag
    // there replays the step and the section goes on by step rows.
    // coverage: a term's factor falls with the elapsed time, so no test
    // furnace flags at a distance ahead where the step's own did not; the
    // fallback is the replay every other flag takes.
    if (!FormAhead(factors, s, lanes_.BlockOf(t), groups)) {
      active_ = false;  // GCOVR_EXCL_LINE
      return false;     // GCOVR_EXCL_LINE
    }
    if (lanes_.On() && lanes_.AddNewGroups(groups, s) && !keep_partials) {
      lanes_.SumsOf(t, acc);
      ++lane_steps_;
      return true;
    }
  }
  if (keep_partials)
    partials.ReportsIn(0, factors.D(), reports_);
  else
    reports_.clear();
  bool summed = false;
  WithWidth(factors.D(), [&](auto n) {
    WithAdds(lanes, [&](auto adds) __attribute__((always_inline)) {
      summed = SumFor<decltype(n)::value>(factors, s, t, groups, adds, acc);
    });
  });
  return summed;
}

}  // namespace furnace
