#include "engine/fast/step_rows.h"

#include <algorithm>

#include "engine/fast/point_work.h"

namespace furnace {
namespace {

constexpr int kBlockPoints = SectionFactors::kBlockPoints;

// The terms of the section's thread: the term rows, formed the first time
// an event point meets the group's rows while they fit.
struct FormingTerms {
  SectionFactors& factors;
  bool Any(const FactorRows&) const { return true; }
  const double* Of(const FactorRows& rows, int p, int& modes, bool) const { return factors.TermRows(rows, p, modes); }
};
// The terms of a shared block: only the term rows formed before, so that
// blocks run side by side.
struct KnownTerms {
  const SectionFactors& factors;
  bool Any(const FactorRows& rows) const { return factors.AnyTerms(rows); }
  const double* Of(const FactorRows& rows, int p, int& modes, bool any) const {
    return any ? factors.KnownTerms(rows, p, modes) : nullptr;
  }
};

}  // namespace

bool StepRows::SharedBlocksFit(const SectionFactors& factors, const PointWork* work, bool automatic, double terms,
                               double min_terms) {
  return work != nullptr && factors.BlockCount() >= 2 && (!automatic || terms >= min_terms) && work->HasHelpers();
}

double StepRows::PrepareGroups(SectionFactors& f, const SectionState& s, int t, const std::vector<EventGroup>& groups) {
  // Without a wrap of StepTime the elapsed time of a group recorded at step
  // r is (t - r + 1) * S, which takes the slot t - r + 1 (0 for S = 0,
  // where every elapsed time is 0).
  const bool never_wraps = f.NeverWraps();
  const std::int32_t S = f.S();
  // (Cached rows never move: group_rows_ may point into them.)
  group_rows_.resize(groups.size());
  double work = 0;  // terms of the step, counted by rows
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (f.K() < 1) {
      group_rows_[g] = FactorRows{};
      continue;
    }
    const int slot = !never_wraps ? -1 : S == 0 ? 0 : t - groups[g].step + 1;
    const CacheEntry* known = slot >= 0 ? &f.SlotEntry(slot) : nullptr;
    FactorRows& rows = group_rows_[g];
    if (known != nullptr && known->Formed()) {
      f.RowsInto(*known, rows);
    } else {
      rows = f.CachedRows(slot, ElapsedTime<QuietOps>(s.StepTime, s.SwitchTime[groups[g].first]));
      // Rows the full cache could not keep are in a scratch that the next
      // group's would overwrite: they are formed again at each use.
      if (rows.entry == nullptr) {
        rows.rows = nullptr;
        rows.split = nullptr;
      }
    }
    work += static_cast<double>(groups[g].end - groups[g].first) * rows.modes * f.D();
  }
  return work;
}

template <class Terms, class Adds>
[[gnu::always_inline]] inline void StepRows::SumBlocks(Terms terms, const SectionFactors& f, const SectionState& s,
                                                       const std::vector<EventGroup>& groups, int b_begin, int b_end,
                                                       BlockScratch& scratch, double* acc, Adds adds) {
  const int D = f.D();
  // With the lanes past the last point: the lane adds carry them along.
  std::fill(acc, acc + (b_end - b_begin) * kBlockPoints, 0.0);
  // The blocks of eight points in full take the adds written for eight;
  // only a last, narrower block picks its width.
  const int full_end = std::min(b_end, D / kBlockPoints);
  const int tail_width = D - full_end * kBlockPoints;
  const ReportRow* reports = scratch.reports.data();
  const std::size_t report_count = scratch.reports.size();
  FactorRows rows;
  bool any_terms = false;
  SumEventTerms(groups.data(), groups.size(), MakeTermSource(
      [&](std::size_t g, const EventGroup& group) __attribute__((always_inline)) {
        rows = group_rows_[g];
        if (!rows.found()) {
          rows.modes = f.FormRows(ElapsedTime<QuietOps>(s.StepTime, s.SwitchTime[group.first]), scratch.rows);
          rows.rows = scratch.rows.rows.data();
        }
        any_terms = terms.Any(rows);
        return true;
      },
      [&](int e) __attribute__((always_inline)) {
        if (rows.modes <= 0) return;
        const int p = s.SwitchPoint[e];
        int modes = rows.modes;
        // The factor rows, split or 80-bit, times the event point's sines.
        const auto add_factor_blocks = [&](const auto* factors) {
          AddEventBlocks(acc, factors, modes, b_begin, full_end, b_end, tail_width, [&](double* a, const auto* r) {
            AddTermsFixed<kBlockPoints>(a, r, modes, f.SinesOf(p), D);
          }, [&](int width, double* a, const auto* r) {
            WithWidth(width, [&](auto n) { AddTermsFixed<decltype(n)::value>(a, r, modes, f.SinesOf(p), D); });
          });
        };
        if (const double* t = terms.Of(rows, p, modes, any_terms))
          AddEventBlocks(acc, t, modes, b_begin, full_end, b_end, tail_width, [&](double* a, const double* r) {
            adds.template Rows<kBlockPoints>(a, r, modes);
          }, [&](int width, double* a, const double* r) {
            WithWidth(width, [&](auto n) { adds.template Rows<decltype(n)::value>(a, r, modes); });
          });
        else if (rows.split != nullptr)
          add_factor_blocks(rows.split);
        else
          add_factor_blocks(rows.rows);
      },
      [&](int e) __attribute__((always_inline)) { NoteReports(reports, report_count, acc, e); }));
}

void StepRows::Sum(SectionFactors& f, const SectionState& s, const std::vector<EventGroup>& groups,
                   bool keep_partials, PartialSums& partials, LaneAdds lanes, double* acc) {
  if (keep_partials)
    partials.ReportsIn(0, f.D(), scratch_.reports);
  else
    scratch_.reports.clear();
  WithAdds(lanes, [&](auto adds) __attribute__((always_inline)) {
    SumBlocks(FormingTerms{f}, f, s, groups, 0, f.BlockCount(), scratch_, acc, adds);
  });
}

template <class F>
bool StepRows::SharedSums(const SectionFactors& f, PointWork& work, double* acc, F&& sums_of_block) {
  std::atomic<bool> flagged{false};
  work.Run(f.BlockCount(), [&](int b) {
    // The sums live in a buffer of the block's own while they are formed: the
    // neighbouring block's points may share a cache line of acc.
    alignas(64) double sums[kBlockPoints];
    sums_of_block(b, sums);
    std::copy(sums, sums + f.BlockWidth(b), acc + b * kBlockPoints);
    if (x87::ErrorFlagged()) flagged.store(true, std::memory_order_relaxed);
  });
  return !flagged.load() && !x87::ErrorFlagged();
}

bool StepRows::SumShared(SectionFactors& f, const SectionState& s, const std::vector<EventGroup>& groups,
                         bool keep_partials, PartialSums& partials, LaneAdds lanes, PointWork& work, double* acc) {
  // The blocks only read: the term rows still to be formed are formed here
  // first.
  if (!f.TermsFull())
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (int e = groups[g].first; e < groups[g].end; ++e) {
        int modes = 0;
        f.TermRows(group_rows_[g], s.SwitchPoint[e], modes);
      }
  const int blocks = f.BlockCount();
  if (block_scratch_.size() < static_cast<std::size_t>(blocks)) block_scratch_.resize(blocks);
  for (int b = 0; b < blocks; ++b) {
    std::vector<ReportRow>& reports = block_scratch_[b].reports;
    if (keep_partials)
      partials.ReportsIn(b * kBlockPoints, b * kBlockPoints + f.BlockWidth(b), reports);
    else
      reports.clear();
  }
  return SharedSums(f, work, acc, [&](int b, double* sums) {
    // A block may run on a helper thread: its own SSE state decides.
    WithAdds(UsableLaneAdds(lanes), [&](auto adds) __attribute__((always_inline)) {
      SumBlocks(KnownTerms{f}, f, s, groups, b, b + 1, block_scratch_[b], sums, adds);
    });
  });
}

bool StepRows::SharedBaseSums(const SectionFactors& f, PointWork& work, double* acc) {
  return SharedSums(f, work, acc, [&](int b, double* sums) {
    f.BaseSums(f.BaseFactorsOfStep() + b * kBlockPoints, f.D(), f.BaseModes(), f.BlockWidth(b), sums);
  });
}

}  // namespace furnace
