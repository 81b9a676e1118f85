#include "engine/fast/carried_sums.h"

#include <algorithm>

#include <immintrin.h>

#include "engine/fast/point_work.h"

namespace furnace {
namespace {

constexpr int kBlockPoints = SectionFactors::kBlockPoints;

}  // namespace

bool CarriedSums::Fits(const SectionFactors& f, const PointWork* work, int min_blocks) {
  const std::size_t all_rows = (static_cast<std::size_t>(f.K()) * f.D() + 8) * (kStepCount + 1);
  return f.K() >= 1 && f.S() > 0 && f.NeverWraps() && f.BlockCount() >= min_blocks && work != nullptr &&
         work->HasHelpers() && all_rows <= f.MaxCacheEntries();
}

bool CarriedSums::Start(const SectionState& s, int t, const std::vector<EventGroup>& groups, LaneAdds lanes) {
  const int blocks = factors_.BlockCount();
  const std::size_t cells = CellAt(blocks, 0);
  if (!factors_.Charge(ChargedCache::CarriedSums, 2 * cells * sizeof(double))) return false;
  lanes_ = lanes;
  cells_.assign(cells, 0.0);
  base_cells_.assign(cells, 0.0);
  carried_flagged_.reset(new std::atomic<bool>[kStepCount + 1]());
  replay_flagged_.reset(new std::atomic<bool>[kStepCount + 1]());
  start_ = t;
  tiles_ = (kStepCount - t + kTileSteps) / kTileSteps;
  pairs_.reset(new Pair[static_cast<std::size_t>(tiles_) * blocks]);
  if (posted_ == nullptr) {
    posted_.reset(new PostedGroup[kStepCount + 1]);
    posted_points_.reset(new std::int32_t[kMaxPoints + 1]);
  }
  posted_count_.store(0, std::memory_order_relaxed);
  current_tile_.store(0, std::memory_order_relaxed);
  done_.store(false, std::memory_order_relaxed);
  added_ = 0;
  active_ = true;
  PostNewGroups(s, groups, t);
  return true;
}

template <int kN, class Adds>
[[gnu::always_inline]] inline void CarriedSums::AddGroupTerms(const PostedGroup& posted, int b, int first,
                                                              int last, Adds adds) {
  // Event by event, each over the steps: every step's sums still take the
  // events in their order. The terms are the section's term rows of the
  // distance and the event point (shared with every section of the
  // geometry), formed by the first thread that needs them.
  const EventGroup& group = posted.group;
  SumEventTerms(&group, 1, MakeTermSource(
      [](std::size_t, const EventGroup&) __attribute__((always_inline)) { return true; },
      [&](int e) __attribute__((always_inline)) {
        const int p = posted_points_[e];
        for (int t = first; t <= last; ++t) {
          const int d = t - group.step + 1;
          const CacheEntry& entry = factors_.SlotEntry(d);
          if (!entry.Formed()) continue;  // not cached (PostGroup marked the step): nothing to add
          double* sums = CarriedCell(b, t);
          const FactorRows rows = SectionFactors::RowsOf(entry);
          int modes = 0;
          if (const double* terms = factors_.TermRows(rows, p, modes)) {
            adds.template Rows<kN>(sums, terms + static_cast<std::size_t>(b) * kBlockPoints * modes, modes);
          } else {
            AddFactorTerms<kN>(sums, rows, static_cast<std::size_t>(b) * kBlockPoints * entry.modes,
                               factors_.SinesOf(p), factors_.D());
          }
        }
      },
      [](int) __attribute__((always_inline)) {}));
}

void CarriedSums::PairBaseSums(int b, int first, int last, std::vector<Extended>& factors) {
  const int width = factors_.BlockWidth(b);
  const int j_begin = b * kBlockPoints;
  for (int t = first; t <= last; ++t) {
    x87::ClearFlags();
    const int modes = factors_.BaseFactors(StepTimeOf(t, factors_.S()), j_begin, width, factors.data());
    factors_.BaseSums(factors.data(), width, modes, width, BaseCell(b, t));
    if (x87::ErrorFlagged()) replay_flagged_[t].store(true, std::memory_order_relaxed);
  }
}

void CarriedSums::WorkOnPair(int q, std::vector<Extended>& scratch) {
  Pair& pair = pairs_[q];
  const int blocks = factors_.BlockCount();
  const int b = q % blocks;
  const int first = start_ + (q / blocks) * kTileSteps;
  const int last = std::min(kStepCount, first + kTileSteps - 1);
  if (!pair.base_done.load(std::memory_order_relaxed)) {
    PairBaseSums(b, first, last, scratch);
    // A condition planted by a test, as a fault in these base sums raises it.
    if (planted_.InBase(first, last)) replay_flagged_[planted_.base_step].store(true, std::memory_order_relaxed);
    pair.base_done.store(true, std::memory_order_release);
  }
  const int posted = posted_count_.load(std::memory_order_acquire);
  const int added = pair.added.load(std::memory_order_relaxed);
  if (added < posted) {
    x87::ClearFlags();
    // A pair may be taken on a helper thread: its own SSE state decides.
    const LaneAdds lanes = UsableLaneAdds(lanes_);
    int touched = last + 1;  // the first step a group reached
    WithWidth(factors_.BlockWidth(b), [&](auto n) {
      WithAdds(lanes, [&](auto adds) __attribute__((always_inline)) {
        for (int g = added; g < posted; ++g) {
          const PostedGroup& group = posted_[g];
          const int from = std::max(group.from, first);
          if (from > last) continue;
          touched = std::min(touched, from);
          AddGroupTerms<decltype(n)::value>(group, b, from, last, adds);
        }
      });
    });
    // A condition planted by a test, as a fault in these adds raises it.
    if (planted_.InAdds(touched, last)) RaiseInvalidOperation();
    // Checked once for all the steps: a status read per step and group
    // measured several per cent ("one section with D = 100" on every core).
    if (x87::ErrorFlagged())
      for (int t = touched; t <= last; ++t) carried_flagged_[t].store(true, std::memory_order_relaxed);
    pair.added.store(posted, std::memory_order_release);
  }
}

bool CarriedSums::TakePair(int tile, int start, std::vector<Extended>& scratch) {
  const int blocks = factors_.BlockCount();
  const int pairs = (tiles_ - tile) * blocks;
  if (pairs <= 0) return false;
  const int posted = posted_count_.load(std::memory_order_acquire);
  for (int n = 0; n < pairs; ++n) {
    const int q = tile * blocks + (start + n) % pairs;
    Pair& pair = pairs_[q];
    if ((pair.base_done.load(std::memory_order_relaxed) && pair.added.load(std::memory_order_relaxed) >= posted) ||
        pair.busy.load(std::memory_order_relaxed) || pair.busy.exchange(true, std::memory_order_acquire))
      continue;
    WorkOnPair(q, scratch);
    pair.busy.store(false, std::memory_order_release);
    return true;
  }
  return false;
}

void CarriedSums::WaitForPairs(int t, int groups) {
  const int blocks = factors_.BlockCount();
  const int tile = TileOf(t);
  for (int b = 0; b < blocks; ++b) {
    Pair& pair = pairs_[tile * blocks + b];
    while (!pair.base_done.load(std::memory_order_acquire) ||
           pair.added.load(std::memory_order_acquire) < groups) {
      if (!pair.busy.load(std::memory_order_relaxed) && !pair.busy.exchange(true, std::memory_order_acquire)) {
        WorkOnPair(tile * blocks + b, pair_scratch_.back());
        pair.busy.store(false, std::memory_order_release);
      } else {
        _mm_pause();
      }
    }
  }
  x87::ClearFlags();  // the pairs' conditions are noted by step
}

void CarriedSums::EnterStep(int t) { current_tile_.store(TileOf(t), std::memory_order_relaxed); }

bool CarriedSums::WaitForStep(int t) {
  WaitForPairs(t, posted_count_.load(std::memory_order_relaxed));
  return !replay_flagged_[t].load(std::memory_order_relaxed);
}

void CarriedSums::PostNewGroups(const SectionState& s, const std::vector<EventGroup>& groups, int from) {
  for (std::size_t g = added_; g < groups.size(); ++g) PostGroup(s, groups[g], from);
  added_ = std::max(added_, groups.size());
}

void CarriedSums::PostGroup(const SectionState& s, const EventGroup& group, int from) {
  if (from > kStepCount) return;
  // The rows of every distance the group reaches, formed here first (the
  // pairs only read them); a condition flagged while forming them, or kept
  // with rows formed before (in this section or another of the geometry),
  // has the step evaluated literally (step rows and shared blocks would not
  // form them again).
  if (x87::ErrorFlagged()) replay_flagged_[from].store(true, std::memory_order_relaxed);
  x87::ClearFlags();
  for (int t = from; t <= kStepCount; ++t) {
    const int slot = t - group.step + 1;
    const CacheEntry& entry = factors_.SlotEntry(slot);
    if (entry.Formed()) {
      if (entry.flagged) replay_flagged_[t].store(true, std::memory_order_relaxed);
      continue;
    }
    const FactorRows rows =
        factors_.CachedRows(slot, ElapsedTime<QuietOps>(StepTimeOf(t, factors_.S()), s.SwitchTime[group.first]));
    if (x87::ErrorFlagged() || rows.entry == nullptr) replay_flagged_[t].store(true, std::memory_order_relaxed);
    x87::ClearFlags();
  }
  // The pairs read the event points from here: a step replayed literally
  // writes its events into the state again.
  std::copy(&s.SwitchPoint[group.first], &s.SwitchPoint[group.end], &posted_points_[group.first]);
  const int n = posted_count_.load(std::memory_order_relaxed);
  posted_[n] = {group, from};
  posted_count_.store(n + 1, std::memory_order_release);
}

void CarriedSums::Run(PointWork& work, int t0, const std::function<void(int)>& step) {
  // The helpers take pairs from the tile of the current step on, each from
  // its own place in it, until the steps are done.
  // More chunks than helpers so far, so that helpers that come later join
  // in too; the chunks no helper took return at once when the steps are
  // done. Each thread has the scratch of its own chunk (the last: this
  // thread's), room for the base factors of a block, taken here.
  const int chunks = std::max(kMostHelpers, work.Helpers() + 1);
  pair_scratch_.resize(chunks + 1);
  for (std::vector<Extended>& scratch : pair_scratch_)
    scratch.resize(static_cast<std::size_t>(factors_.K()) * kBlockPoints);
  const std::function<void(int)> take = [&](int chunk) {
    while (!done_.load(std::memory_order_acquire))
      if (!TakePair(current_tile_.load(std::memory_order_relaxed), chunk * 7, pair_scratch_[chunk])) _mm_pause();
  };
  work.RunAlongside(chunks, take, [&] {
    struct Done {
      std::atomic<bool>& done;
      ~Done() { done.store(true, std::memory_order_release); }
    } done{done_};
    for (int t = t0; t <= kStepCount; ++t) step(t);
  });
  active_ = false;
}

void CarriedSums::Gather(const std::vector<double>& cells, int t, double* acc) const {
  for (int b = 0; b < factors_.BlockCount(); ++b) {
    const double* cell = &cells[CellAt(b, t)];
    std::copy(cell, cell + factors_.BlockWidth(b), acc + b * kBlockPoints);
  }
}

bool CarriedSums::StepSums(const SectionState& s, int t, const std::vector<EventGroup>& groups, bool keep_partials,
                           PartialSums& partials, double* acc) {
  Gather(cells_, t, acc);
  if (!keep_partials) return !x87::ErrorFlagged();
  // A reporting point's sum formed again event by event, for the sums after
  // each event; the same adds as its carried sum. (One point at a stride of
  // its block's width: the adds of AddFactorTerms are written for whole
  // rows of points.)
  for (int j = 0; j < factors_.D(); ++j) {
    double* partial = partials.RowOf(j);
    if (partial == nullptr) continue;
    const int b = j / kBlockPoints;
    const int width = factors_.BlockWidth(b);
    const std::size_t in_block = static_cast<std::size_t>(j - b * kBlockPoints);
    double sum = 0;
    FactorRows rows;
    std::size_t block = 0;
    SumEventTerms(groups.data(), groups.size(), MakeTermSource(
        [&](std::size_t, const EventGroup& group) __attribute__((always_inline)) {
          rows = factors_.RowsOf(factors_.SlotEntry(t - group.step + 1));
          block = static_cast<std::size_t>(b) * kBlockPoints * rows.modes;
          return true;
        },
        [&](int e) __attribute__((always_inline)) {
          const int p = s.SwitchPoint[e];
          for (int k = 0; k < rows.modes; ++k) {
            const std::size_t i = block + static_cast<std::size_t>(k) * width + in_block;
            sum = AddTerm<QuietOps>(sum, SwitchedTerm<QuietOps>(factors_.Sine(k + 1, p), FactorAt(rows, i)));
          }
        },
        [&](int e) __attribute__((always_inline)) { partial[e - 1] = sum; }));
  }
  return !x87::ErrorFlagged();
}

}  // namespace furnace
