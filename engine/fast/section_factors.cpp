#include "engine/fast/section_factors.h"

#include <cmath>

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

template <class T>
std::size_t AlignedIndex(const CacheArray<T>& v, std::size_t from) {
  return furnace::AlignedIndex(v.data(), from);
}

// True when (t - 1) * S stays within 32 bits for every step.
bool StepTimeNeverWraps(std::int32_t S) {
  const long long largest = static_cast<long long>(kStepCount - 1) * S;
  return largest <= 2147483647LL && largest >= -2147483648LL;
}

}  // namespace

SectionFactors::~SectionFactors() {
  if (budget_ != nullptr) budget_->Give(charged_[0] + charged_[1] + charged_[2]);
}

bool SectionFactors::Charge(ChargedCache cache, std::size_t bytes) {
  std::size_t& charged = charged_[static_cast<int>(cache)];
  if (bytes <= charged) return true;
  if (budget_ != nullptr) {
    // In steps of a megabyte, so that the shared count is seldom touched;
    // near the end of the budget, just what is needed.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const std::size_t more = bytes - charged;
    const std::size_t rounded = (more + kStep - 1) / kStep * kStep;
    if (budget_->Take(rounded)) {
      charged += rounded;
      return true;
    }
    if (!budget_->Take(more)) return false;
  }
  charged = bytes;
  return true;
}

bool SectionFactors::Prepare(const SectionState& s, const SectionRun& run) {
  D_ = std::max(run.section.PointCount, 0);
  K_ = std::max(run.globals.ModeCount, 0);
  L_ = run.section.SegmentLength;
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
  cache_index_.clear();
  slot_entry_.assign(kStepCount + 1, CacheEntry{});
  entries_ = 0;
  term_slots_.clear();
  has_terms_.clear();
  terms_.clear();
  terms_.reserve(kFirstCacheEntries);  // grown as term rows are formed
  terms_.resize(AlignedIndex(terms_, 0));
  terms_full_ = false;
  cache_.clear();
  cache_.reserve(kFirstCacheEntries);  // grown as rows are formed
  cache_.resize(AlignedIndex(cache_, 0));
  split_cache_.clear();
  split_cache_.reserve(kFirstCacheEntries);
  split_cache_.resize(AlignedIndex(split_cache_, 0));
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

void SectionFactors::ReserveCacheRows(std::size_t entries) {
  // Each entry starts on a cache line: at most 3 entries of padding.
  const std::size_t room = entries * (static_cast<std::size_t>(K_) * D_ + 4);
  GrowCacheArray(cache_, std::min(max_cache_entries_, cache_.size() + room), max_cache_entries_);
  GrowCacheArray(split_cache_, std::min(max_cache_entries_, split_cache_.size() + room), max_cache_entries_);
}

FactorRows SectionFactors::CachedRows(int slot, Extended elapsed) {
  CacheEntry* entry = nullptr;
  // The elapsed time is an exact integer (StepTime and SwitchTime are).
  const auto key = static_cast<std::int64_t>(elapsed);
  if (slot >= 0) {
    entry = &slot_entry_[static_cast<std::size_t>(slot)];
  } else if (const auto found = cache_index_.find(key); found != cache_index_.end()) {
    entry = &found->second;
  }
  if (entry != nullptr && entry->modes >= 0) return RowsOf(*entry);
  const int modes = FormRows(elapsed, scratch_);
  const std::size_t size = scratch_.rows.size();
  split_scratch_.resize(size);
  bool split = true;
  for (std::size_t i = 0; i < size && split; ++i) split = SplitExactly(scratch_.rows[i], split_scratch_[i]);
  // Every entry starts on a cache line, so that a block's rows do.
  CacheEntry formed{0, modes, entries_, split};
  if (split) {
    formed.offset = AlignedIndex(split_cache_, split_cache_.size());
    if (!GrowCacheArray(split_cache_, formed.offset + size, max_cache_entries_))
      return {modes, scratch_.rows.data(), nullptr, -1};
    split_cache_.resize(formed.offset);
    split_cache_.insert(split_cache_.end(), split_scratch_.begin(), split_scratch_.end());
  } else {
    formed.offset = AlignedIndex(cache_, cache_.size());
    if (!GrowCacheArray(cache_, formed.offset + size, max_cache_entries_))
      return {modes, scratch_.rows.data(), nullptr, -1};
    cache_.resize(formed.offset);
    cache_.insert(cache_.end(), scratch_.rows.begin(), scratch_.rows.end());
  }
  ++entries_;
  term_slots_.resize(static_cast<std::size_t>(entries_) * D_);
  has_terms_.resize(static_cast<std::size_t>(entries_), 0);
  if (slot >= 0)
    slot_entry_[static_cast<std::size_t>(slot)] = formed;
  else
    cache_index_.emplace(key, formed);
  return RowsOf(formed);
}

bool SectionFactors::FormTermRows(const FactorRows& rows, int p, TermSlot& slot) {
  const std::size_t start = AlignedIndex(terms_, terms_.size());
  const std::size_t end = start + static_cast<std::size_t>(rows.modes) * D_;
  if (end > kMaxTermEntries || !Charge(ChargedCache::TermRows, end * sizeof(double)) ||
      !GrowCacheArray(terms_, end, kMaxTermEntries)) {
    // Later rows are not formed either, so that shared blocks need not look
    // for rows to form once the cache is full.
    terms_full_ = true;
    return false;
  }
  // The terms block by block, as the factor rows; trailing modes whose terms
  // are all zero doubles add nothing and are left out, which changes where
  // each block starts, so the used modes are found first.
  term_scratch_.resize(static_cast<std::size_t>(rows.modes) * D_);
  int used = 0;
  for (int b = 0; b < BlockCount(); ++b) {
    const int width = BlockWidth(b);
    double* block = term_scratch_.data() + static_cast<std::size_t>(b) * kBlockPoints * rows.modes;
    FormTermBlock(rows, p, b, block);
    for (int k = used + 1; k <= rows.modes; ++k)
      if (std::any_of(block + (k - 1) * width, block + k * width, [](double term) { return term != 0.0; }))
        used = k;
  }
  terms_.resize(start);
  for (int b = 0; b < BlockCount(); ++b) {
    const std::size_t block = static_cast<std::size_t>(b) * kBlockPoints * rows.modes;
    const int width = BlockWidth(b);
    terms_.insert(terms_.end(), term_scratch_.begin() + block,
                  term_scratch_.begin() + block + static_cast<std::size_t>(used) * width);
  }
  slot = {start, used};
  has_terms_[static_cast<std::size_t>(rows.id)] = 1;
  return true;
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
