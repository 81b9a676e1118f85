#include "engine/fast/small_table.h"

#include <algorithm>

namespace furnace {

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
  const std::size_t entries = Entries(factors);
  used_ = 0;
  formed_ahead_ = 0;
  lane_steps_ = 0;
  // The lanes hold every mode kept at distance 1, the most at any distance.
  const int lane_modes =
      step_lanes == LaneAdds::X87 ? 0 : static_cast<int>(factors.KeptModeRowsBound(1, factors.K()));
  const std::size_t lane_entries = StepLanes::Entries(D, lane_modes);
  step_lanes_ = LaneAdds::X87;
  if (lane_entries > 0 && factors.Charge(ChargedCache::SmallTable, (entries + lane_entries) * sizeof(double))) {
    active_ = true;
    step_lanes_ = step_lanes;
  } else {
    active_ = factors.Charge(ChargedCache::SmallTable, entries * sizeof(double));
  }
  lanes_.Start(D, lane_modes, step_lanes_);
  if (active_) {
    used_modes_.assign(D, 0);
    offset_.assign(kStepCount + 1, SectionFactors::kNoTerms);
    stride_.assign(kStepCount + 1, 0);
    modes_.assign(static_cast<std::size_t>(kStepCount + 1) * D, 0);
    table_.reserve(entries);
  }
}

bool SmallTable::FormRows(const SectionFactors& factors, Extended elapsed, int d) {
  // A small section is one block: its rows are [k - 1][j - 1].
  const int D = factors.D();
  const int modes = factors.FormRows(elapsed, scratch_);
  // coverage: the lanes hold the modes of distance 1, the most FormRows
  // keeps wherever a mode's factor falls with the elapsed time.
  if (modes > lanes_.Modes()) lanes_.Stop();  // GCOVR_EXCL_LINE
  const std::size_t stride = static_cast<std::size_t>(modes) * D;
  // coverage: the bound holds wherever a mode's factor falls with the
  // elapsed time, in every test furnace; beyond it the step is replayed
  // like a flagged one.
  if (used_ + stride * D > table_.capacity()) return false;  // GCOVR_EXCL_LINE
  offset_[d] = used_;
  stride_[d] = static_cast<int>(stride);
  double* out = table_.data() + used_;
  used_ += stride * D;
  const bool lanes = lanes_.On();
  for (int p = 1; p <= D; ++p) {
    int used = 0;
    for (int k = 1; k <= modes; ++k) {
      const Extended source_sine = factors.Sine(k, p);
      const Extended* c2 = scratch_.rows.data() + static_cast<std::size_t>(k - 1) * D;
      double* lane = lanes ? lanes_.TermsAt(p, k, d) : nullptr;
      bool nonzero = false;
      for (int j = 0; j < D; ++j, ++out) {
        *out = SwitchedTerm<QuietOps>(source_sine, c2[j]);
        nonzero |= *out != 0.0;
        if (lanes) lane[j * StepLanes::kRowLength] = *out;
      }
      if (nonzero) used = k;
    }
    modes_[static_cast<std::size_t>(d) * D + (p - 1)] = used;
    used_modes_[p - 1] = used;
  }
  if (lanes) lanes_.NoteModes(d, modes, used_modes_.data());
  return true;
}

bool SmallTable::FormAhead(const SectionFactors& factors, const SectionState& s, int t,
                           const std::vector<EventGroup>& groups) {
  const int block = lanes_.BlockOf(t);
  // The first group is the furthest from every step of the block; its
  // elapsed time at distance d is that of step front.step + d - 1.
  const EventGroup& front = groups.front();
  const int last = std::min(block + lanes_.Width() - 1, kStepCount) - front.step + 1;
  for (int d = formed_ahead_ + 1; d <= last; ++d) {
    if (offset_[d] != SectionFactors::kNoTerms) continue;
    const Extended elapsed =
        ElapsedTime<QuietOps>(StepTimeOf(front.step + d - 1, factors.S()), s.SwitchTime[front.first]);
    if (!FormRows(factors, elapsed, d) || x87::ErrorFlagged()) return false;
  }
  formed_ahead_ = std::max(formed_ahead_, last);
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
        // Without a wrap the elapsed time of a group is (t - step + 1) * S.
        const int d = t - group.step + 1;
        if (offset_[d] == SectionFactors::kNoTerms) {
          // The rows hold the terms of every source point, also of those
          // that have no event here: where any of that flagged, the step is
          // replayed and the section goes on by step rows.
          // coverage: no test furnace has a term of a point without an
          // event flag while the events' own terms do not, nor more modes
          // than the bound; the fallback is the replay every other flag
          // takes.
          if (!FormRows(factors, ElapsedTime<QuietOps>(s.StepTime, s.SwitchTime[group.first]), d) ||
              x87::ErrorFlagged()) {
            active_ = false;  // GCOVR_EXCL_LINE
            return false;     // GCOVR_EXCL_LINE
          }
        }
        rows = table_.data() + offset_[d];
        stride = stride_[d];
        modes = &modes_[static_cast<std::size_t>(d) * kD];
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
  if (lanes_.On()) {
    // The rows ahead hold terms the literal run may not form yet: a flag
    // there replays the step and the section goes on by step rows.
    // coverage: a term's factor falls with the elapsed time, so no test
    // furnace flags at a distance ahead where the step's own did not; the
    // fallback is the replay every other flag takes.
    if (!FormAhead(factors, s, t, groups)) {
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
