#include "engine/fast/section_factors.h"

#include <cmath>

#include <immintrin.h>

#include "engine/model/model_formulas.h"

namespace furnace {
namespace {

using Q = detail::QuietInstructions;

// A factor below this magnitude makes every term it enters a zero double
// (2^-1075 is half the smallest denormal double), with a margin that no
// rounding of the exponent can cross.
constexpr Extended kNegligible = 0x1p-1140L;

// Splits v into a pair whose sum is exactly v, where that is sure: hi is v
// rounded to a double, and the rest v - hi, at most 11 bits wide, is exact in
// a double too while both stay normal. Nothing here can flag an error.
bool SplitExactly(Extended v, SplitFactor& out) {
  const Extended magnitude = std::fabs(v);
  if (magnitude == 0) {
    // coverage: no c2 value is zero (a point's sine is not, and c is cut
    // off long before it could underflow), but a zero splits exactly.
    out = {static_cast<double>(v), static_cast<double>(v)};  // keeps the sign GCOVR_EXCL_LINE
    return true;  // GCOVR_EXCL_LINE
  }
  if (!(magnitude >= 0x1p-950L && magnitude <= 0x1p1000L)) return false;
  out.hi = static_cast<double>(v);
  out.lo = static_cast<double>(v - out.hi);
  return Joined(out) == v;
}

// True when (t - 1) * S stays within 32 bits for every step.
bool StepTimeNeverWraps(std::int32_t S) {
  const long long largest = static_cast<long long>(kStepCount - 1) * S;
  return largest <= 2147483647LL && largest >= -2147483648LL;
}

}  // namespace

bool SectionFactors::Prepare(const SectionState& s, const SectionRun& run) {
  D_ = std::max(run.section.PointCount, 0);
  K_ = std::max(run.globals.ModeCount, 0);
  L_ = run.section.SegmentLength;
  A_ = run.globals.Conductivity;
  S_ = run.globals.TimeStep;
  never_wraps_ = StepTimeNeverWraps(S_);
  if (D_ < 1 || K_ < 1) return true;
  const double A = run.globals.Conductivity;
  if (static_cast<std::size_t>(K_) * D_ > kMaxFactorEntries) return false;
  sine_.resize(static_cast<std::size_t>(K_) * D_);
  decay_.resize(K_ + 1);
  base_factors_.resize(static_cast<std::size_t>(K_) * D_);
  may_cut_modes_ = true;
  for (int mode = 1; mode <= K_; ++mode) {
    const Extended k = mode;
    decay_[mode] = ModeDecay<Q>(k, A, L_);
    for (int i = 1; i <= D_; ++i) {
      const Extended sine = ModeSine<Q>(k, s.PointPos[i], L_);
      sine_[static_cast<std::size_t>(mode - 1) * D_ + (i - 1)] = sine;
      may_cut_modes_ = may_cut_modes_ && std::fabs(sine) <= 1.0L;
    }
  }
  two_over_L_ = TwoOverL<Q>(L_);
  // Every one of these operations is one the first step evaluates too, so a
  // flag here means the literal evaluation faults in step 1.
  return !x87::ErrorFlagged();
}

void SectionFactors::Reset() {
  Release();
  // Everything the rows depend on: the sines of the points (L / D) * i, the
  // decay by A and L, the elapsed times by S; and the cap of the values.
  const std::size_t max_values = std::min(max_cache_entries_, ~std::size_t{0} - kFirstCacheEntries) + kFirstCacheEntries;
  const FactorGeometry geometry(D_, K_, S_, L_, A_, max_values);
  if (store_ != nullptr) {
    tables_ = store_->Acquire(geometry);
    held_ = true;
    return;
  }
  // Without a store: tables of this object's own, empty for each section.
  own_.reset();
  own_ = std::make_unique<FactorTables>(D_, K_, geometry.max_values, budget_);
  own_geometry_ = geometry;
  tables_ = own_.get();
}

void SectionFactors::Release() {
  if (held_) store_->Release(tables_);
  held_ = false;
  tables_ = own_.get();
}

int SectionFactors::BaseFactors(Extended step_time, int j_begin, int n, Extended* factors) const {
  // With StepTime > 0, g falls with k; the modes from the first negligible
  // one on add nothing (see the header).
  const bool cut = may_cut_modes_ && step_time > 0;
  const Extended negligible = Q::Mul(std::fabs(static_cast<Extended>(L_)), kNegligible);
  for (int k = 1; k <= K_; ++k) {
    const Extended g = BaseGrowth<Q>(decay_[k], step_time);
    if (cut && std::fabs(g) < negligible) return k - 1;
    for (int j = 0; j < n; ++j, ++factors) *factors = BasePointFactor<Q>(Sine(k, j_begin + j + 1), g);
  }
  return K_;
}

void SectionFactors::BaseSums(const Extended* factors, std::size_t stride, int modes, int n, double* acc) const {
  std::fill(acc, acc + n, 0.0);
  for (int i = 1; i <= D_; ++i) {
    for (int k = 1; k <= modes; ++k) {
      const Extended s_i = Sine(k, i);
      const Extended* p = factors + (k - 1) * stride;
      for (int j = 0; j < n; ++j) acc[j] = AddTerm<Q>(acc[j], BaseTerm<Q>(s_i, p[j], L_));
    }
  }
}

bool SectionFactors::NegligibleAt(int k, Extended elapsed) const {
  return may_cut_modes_ && std::fabs(SwitchedFactor<Q>(decay_[k], elapsed, two_over_L_)) < kNegligible;
}

std::size_t SectionFactors::KeptModeRowsBound(int distances, std::size_t limit) const {
  // FormRows keeps the modes before the first negligible one, so at a
  // distance where mode m + 1 is negligible it keeps at most m. The bound
  // goes by runs of distances with one m: m is found by bisection between a
  // mode that is not negligible (or none) and one that is (or K + 1), the
  // run's end by bisection over the distances where mode m stays not
  // negligible; modes above m were negligible at a shorter distance. A few
  // dozen factors, where the rows themselves form thousands.
  const auto negligible = [&](int k, int d) { return NegligibleAt(k, static_cast<Extended>(d) * S_); };
  std::size_t rows = 0;
  int m = K_;
  for (int d = 1; d <= distances && m >= 1 && rows < limit;) {
    int lo = 0, hi = m + 1;  // lo not negligible at d (0: no mode), hi negligible (K + 1: none)
    if (negligible(m, d))
      hi = m;
    else
      lo = m;
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      (negligible(mid, d) ? hi : lo) = mid;
    }
    m = lo;
    if (m == 0) break;
    // The last distance at which mode m is not negligible.
    int last = d, past = distances + 1;
    if (!negligible(m, distances)) last = distances;
    else past = distances;
    while (past - last > 1) {
      const int mid = last + (past - last) / 2;
      (negligible(m, mid) ? past : last) = mid;
    }
    rows += static_cast<std::size_t>(m) * static_cast<std::size_t>(last - d + 1);
    d = last + 1;
  }
  return std::min(rows, limit);
}

int SectionFactors::FormRows(Extended elapsed, RowScratch& out) const {
  // With a positive elapsed time c falls with k; the modes from the first
  // negligible one on add nothing (see the header).
  const bool cut = may_cut_modes_ && elapsed > 0;
  out.factors.clear();
  for (int k = 1; k <= K_; ++k) {
    const Extended c = SwitchedFactor<Q>(decay_[k], elapsed, two_over_L_);
    if (cut && std::fabs(c) < kNegligible) break;
    out.factors.push_back(c);
  }
  const int modes = static_cast<int>(out.factors.size());
  out.rows.resize(static_cast<std::size_t>(modes) * D_);
  Extended* row = out.rows.data();
  for (int b = 0; b < BlockCount(); ++b) {
    const int first = b * kBlockPoints + 1;
    const int last = first + BlockWidth(b) - 1;
    for (int k = 1; k <= modes; ++k)
      for (int j = first; j <= last; ++j) *row++ = SwitchedPointFactor<Q>(Sine(k, j), out.factors[k - 1]);
  }
  return modes;
}

FactorRows SectionFactors::CachedRows(int slot, Extended elapsed) {
  // The elapsed time is an exact integer (StepTime and SwitchTime are).
  CacheEntry& entry = slot >= 0 ? tables_->Slot(slot) : tables_->ByTime(static_cast<std::int64_t>(elapsed));
  for (;;) {
    if (entry.Formed()) {
      FactorRows rows;
      RowsInto(entry, rows);
      return rows;
    }
    if (entry.Claim()) return FormEntry(entry, slot, elapsed);
    // Another thread forms these rows: a loop over modes and points that
    // waits for nothing.
    // coverage: only when another thread forms the same rows at that moment.
    _mm_pause();  // GCOVR_EXCL_LINE
  }
}

FactorRows SectionFactors::FormEntry(CacheEntry& entry, int slot, Extended elapsed) {
  // The condition of these rows alone is kept with them: after a condition
  // flagged before in this step (which replays it) they are not kept.
  const bool flagged_before = x87::ErrorFlagged();
  bool flagged = false;
  try {
    const int modes = FormRows(elapsed, scratch_);
    // A condition planted by a test, as a fault in these rows raises it.
    if (planted_distance_ != 0 && slot == planted_distance_) RaiseInvalidOperation();
    flagged = x87::ErrorFlagged();
    const std::size_t size = scratch_.rows.size();
    split_scratch_.resize(size);
    bool split = true;
    for (std::size_t i = 0; i < size && split; ++i) split = SplitExactly(scratch_.rows[i], split_scratch_[i]);
    if (flagged_before || !tables_->TakeValues(size)) {
      entry.Unclaim();
      return {modes, scratch_.rows.data(), nullptr, nullptr, nullptr};
    }
    tables_->PlaceRows(entry, size, split);
    if (split)
      std::copy(split_scratch_.begin(), split_scratch_.end(), entry.split_rows);
    else
      std::copy(scratch_.rows.begin(), scratch_.rows.end(), entry.rows);
    entry.modes = modes;
    entry.slot = slot;
    entry.flagged = flagged;
    // coverage: the rows' room refused by the system (std::bad_alloc).
  } catch (...) {     // GCOVR_EXCL_LINE
    entry.Unclaim();  // GCOVR_EXCL_LINE
    throw;            // GCOVR_EXCL_LINE
  }
  entry.Publish();
  return RowsOf(entry);
}

const double* SectionFactors::FormTermRows(const FactorRows& rows, int p, TermSlot& slot, int& modes) {
  unsigned char expected = kNotFormed;
  if (tables_->TermsFull() ||
      !slot.state.compare_exchange_strong(expected, kBeingFormed, std::memory_order_acquire))
    return nullptr;
  // The condition of these terms alone is kept with them: after a condition
  // flagged before in this step (which replays it) they are not kept.
  if (x87::ErrorFlagged()) {
    slot.state.store(kNotFormed, std::memory_order_release);
    return nullptr;
  }
  // The terms block by block, as the factor rows; trailing modes whose terms
  // are all zero doubles add nothing and are left out, which changes where
  // each block starts, so the used modes are found first. (On the thread
  // that forms them, which may be a helper of the carried sums.)
  thread_local std::vector<double> scratch;
  scratch.resize(static_cast<std::size_t>(rows.modes) * D_);
  int used = 0;
  for (int b = 0; b < BlockCount(); ++b) {
    const int width = BlockWidth(b);
    double* block = scratch.data() + static_cast<std::size_t>(b) * kBlockPoints * rows.modes;
    FormTermBlock(rows, p, b, block);
    for (int k = used + 1; k <= rows.modes; ++k)
      if (std::any_of(block + (k - 1) * width, block + k * width, [](double term) { return term != 0.0; }))
        used = k;
  }
  // A condition planted by a test, as a fault in these terms raises it.
  if (planted_terms_distance_ != 0 && rows.entry->slot == planted_terms_distance_) RaiseInvalidOperation();
  const bool flagged = x87::ErrorFlagged();
  std::size_t start = FactorTables::kNoTerms;
  try {
    start = tables_->PlaceTerms(static_cast<std::size_t>(used) * D_);
    // coverage: a chunk of terms refused by the system (std::bad_alloc).
  } catch (...) {                                             // GCOVR_EXCL_LINE
    slot.state.store(kNotFormed, std::memory_order_release);  // GCOVR_EXCL_LINE
    throw;                                                    // GCOVR_EXCL_LINE
  }
  if (start == FactorTables::kNoTerms) {
    // Later rows are not formed either, so that shared blocks need not look
    // for rows to form once the cache is full.
    slot.state.store(kNotFormed, std::memory_order_release);
    return nullptr;
  }
  double* out = tables_->TermsAt(start);
  for (int b = 0; b < BlockCount(); ++b) {
    const double* block = scratch.data() + static_cast<std::size_t>(b) * kBlockPoints * rows.modes;
    out = std::copy(block, block + static_cast<std::size_t>(used) * BlockWidth(b), out);
  }
  slot.terms = tables_->TermsAt(start);
  slot.modes = used;
  slot.state.store(flagged ? kFlaggedEntry : kFormedEntry, std::memory_order_release);
  rows.entry->has_terms.store(true, std::memory_order_release);
  modes = used;
  return tables_->TermsAt(start);
}

void SectionFactors::FormTermBlock(const FactorRows& rows, int p, int b, double* out) const {
  const int width = BlockWidth(b);
  std::size_t i = static_cast<std::size_t>(b) * kBlockPoints * rows.modes;  // the c2 value
  for (int k = 1; k <= rows.modes; ++k) {
    const Extended source_sine = Sine(k, p);
    for (int j = 0; j < width; ++j) *out++ = SwitchedTerm<Q>(source_sine, FactorAt(rows, i++));
  }
}

}  // namespace furnace
