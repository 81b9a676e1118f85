#include "engine/fast/fast_section_steps.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>

#include <immintrin.h>

#include "engine/fast/point_work.h"
#include "engine/fast/wide_adds.h"
#include "engine/model/base_field_phase.h"
#include "engine/model/model_formulas.h"
#include "engine/model/section_steps.h"
#include "engine/model/switched_source_phase.h"

namespace furnace {
namespace {

using Q = detail::QuietInstructions;

// A factor below this magnitude makes every term it enters a zero double
// (2^-1075 is half the smallest denormal double), with a margin that no
// rounding of the exponent can cross.
constexpr Extended kNegligible = 0x1p-1140L;

// acc[j] = acc[j] + rows[k][j] for j in [0, kN) and each of `modes` rows in
// mode order: the terms were formed before.
template <int kN>
void AddRowsFixed(double* acc, const double* rows, int modes) {
  for (int k = 0; k < modes; ++k, rows += kN)
    for (int j = 0; j < kN; ++j) acc[j] = AddTerm<Q>(acc[j], rows[j]);
}

// The value hi + lo: exact, since the pair was split from it (SplitExactly).
Extended Joined(const SplitFactor& f) { return static_cast<Extended>(f.hi) + f.lo; }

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

// The 80-bit value of a c2 entry, kept as is or split.
Extended FactorOf(const Extended& v) { return v; }
Extended FactorOf(const SplitFactor& f) { return Joined(f); }

// acc[j] = acc[j] + (source_sine * rows[k][j]) for j in [0, kN) and each of
// `modes` rows in mode order, the sine of mode k at sines[k * sine_stride];
// the points are independent sums and interleave.
template <int kN, class Row>
void AddTermsFixed(double* acc, const Row* rows, int modes, const Extended* sines, int sine_stride) {
  for (int k = 0; k < modes; ++k, rows += kN) {
    const Extended source_sine = sines[static_cast<std::size_t>(k) * sine_stride];
    for (int j = 0; j < kN; ++j) acc[j] = AddTerm<Q>(acc[j], SwitchedTerm<Q>(source_sine, FactorOf(rows[j])));
  }
}

// The c2 value i of cached rows (FactorRows), split or 80-bit.
template <class Rows>
Extended FactorAt(const Rows& rows, std::size_t i) {
  return rows.split != nullptr ? Joined(rows.split[i]) : rows.rows[i];
}

// AddTermsFixed over the factor rows of `rows` from value `offset` on, split
// or 80-bit.
template <int kN, class Rows>
void AddFactorTerms(double* acc, const Rows& rows, std::size_t offset, const Extended* sines, int sine_stride) {
  if (rows.split != nullptr)
    AddTermsFixed<kN>(acc, rows.split + offset, rows.modes, sines, sine_stride);
  else
    AddTermsFixed<kN>(acc, rows.rows + offset, rows.modes, sines, sine_stride);
}

// The adds of an event's term rows, as AddRowsFixed makes them: by the x87
// (X87Adds), or four points at a time where that gives the same sums
// (FourLaneAdds, engine/fast/wide_adds.h). acc has room for a multiple of
// four doubles. (Factor rows stay with the x87: their terms are 80-bit
// products, and forming them into term rows first measured slower in
// scripts/bench --heavy, "one section with D = 100" on one thread.)
struct X87Adds {
  template <int kN>
  void Rows(double* acc, const double* rows, int modes) const {
    AddRowsFixed<kN>(acc, rows, modes);
  }
};
struct FourLaneAdds {
  template <int kN>
  FURNACE_WIDE_ADDS void Rows(double* acc, const double* rows, int modes) const {
    if (!AddRowsWide<kN>(acc, rows, modes)) AddRowsFixed<kN>(acc, rows, modes);
  }
};

template <class F>
FURNACE_WIDE_ADDS void WithFourLaneAdds(F& f) {
  f(FourLaneAdds{});
}

// f(adds) with the four-lane adds where `four_lanes` (WideAddsUsable()),
// else with the x87's. f is inlined into a function compiled for the adds it
// is given (mark it always_inline), so that they are inlined into its loops.
template <class F>
void WithAdds(bool four_lanes, F&& f) {
  if (four_lanes)
    WithFourLaneAdds(f);
  else
    f(X87Adds{});
}

// f(std::integral_constant<int, width>{}) for a width of 1..kBlockPoints
// points, so that the adds of a block are written for its width.
template <class F>
void WithWidth(int width, F&& f) {
  switch (width) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    case 5: return f(std::integral_constant<int, 5>{});
    case 6: return f(std::integral_constant<int, 6>{});
    case 7: return f(std::integral_constant<int, 7>{});
    default: return f(std::integral_constant<int, 8>{});
  }
}

// The adds of one event over blocks b_begin..b_end-1 of rows laid out by
// blocks of kBlockPoints points (`modes` rows each): add_full(acc, rows) for
// the blocks of eight points in full (those before full_end), add_tail(
// tail_width, acc, rows) for a last, narrower one.
template <class Row, class AddFull, class AddTail>
void AddEventBlocks(double* acc, const Row* rows, int modes, int b_begin, int full_end, int b_end,
                    int tail_width, AddFull&& add_full, AddTail&& add_tail) {
  const std::size_t stride = static_cast<std::size_t>(FastSectionSteps::kBlockPoints) * modes;
  const Row* block = rows + b_begin * stride;
  int b = b_begin;
  for (; b < full_end; ++b, block += stride, acc += FastSectionSteps::kBlockPoints) add_full(acc, block);
  if (b < b_end) add_tail(tail_width, acc, block);
}

// The first index of the array at `data` at or after `from` whose address is
// a multiple of 64 bytes (the array must have room for it).
template <class T>
std::size_t AlignedIndex(const T* data, std::size_t from) {
  const auto address = reinterpret_cast<std::uintptr_t>(data + from);
  return from + ((64 - address % 64) % 64) / sizeof(T);
}
template <class T>
std::size_t AlignedIndex(const CacheArray<T>& v, std::size_t from) {
  return AlignedIndex(v.data(), from);
}

// Raises the x87's invalid-operation flag, as 0 / 0 does.
void RaiseInvalid() {
  volatile Extended zero = 0;
  volatile Extended quotient = Q::Div(zero, zero);
  (void)quotient;
}

// True when (t - 1) * S stays within 32 bits for every step.
bool StepTimeNeverWraps(std::int32_t S) {
  const long long largest = static_cast<long long>(kStepCount - 1) * S;
  return largest <= 2147483647LL && largest >= -2147483648LL;
}

}  // namespace

FastSectionSteps::~FastSectionSteps() {
  if (budget_ != nullptr) budget_->Give(terms_charged_ + small_charged_ + carried_charged_);
}

bool FastSectionSteps::Charge(std::size_t& charged, std::size_t bytes) {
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

bool FastSectionSteps::PrepareSectionFactors(const SectionState& s, const SectionRun& run) {
  const double A = run.globals.Conductivity;
  if (static_cast<std::size_t>(K_) * D_ > kMaxFactorEntries) return false;
  sine_.resize(static_cast<std::size_t>(K_) * D_);
  decay_.resize(K_ + 1);
  p_.resize(static_cast<std::size_t>(K_) * D_);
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

// The preconditions of the strategies (each also allowed by choice_):
// - SmallTable: at most kSmallPoints points and a mode, a positive time step
//   that never wraps StepTime (so a group's elapsed time is its distance in
//   steps times S), and a whole table of at most kMaxSmallTableEntries
//   doubles; the bytes are charged in Run.
bool FastSectionSteps::SmallTableFits() const {
  return D_ >= 1 && D_ <= kSmallPoints && K_ >= 1 && S_ > 0 && never_wraps_ &&
         static_cast<std::size_t>(K_) <= kMaxSmallTableEntries / (std::size_t{kStepCount} * D_ * D_);
}

// - CarriedSums: not a small table; a mode; elapsed times by whole steps
//   (S > 0, no wrap); from step carried_from_ on, for carried_min_blocks_
//   blocks or more (two when forced); idle threads that have come to help; the c2 rows of
//   every distance within the c2 cache (each entry starts on a cache line),
//   so that no step has its rows formed afresh. The bytes of the sums are
//   charged in StartCarriedSums.
bool FastSectionSteps::CarriedSumsFit(int t) const {
  const std::size_t all_rows = (static_cast<std::size_t>(K_) * D_ + 8) * (kStepCount + 1);
  return !small_ && K_ >= 1 && S_ > 0 && never_wraps_ && t >= carried_from_ &&
         BlockCount() >= (choice_.automatic ? carried_min_blocks_ : 2) &&
         point_work_ != nullptr && point_work_->HasHelpers() && all_rows <= max_cache_entries_;
}

// - SharedBlocks: two blocks or more and idle threads that have come to
//   help (without one the blocks would run one after another on this
//   thread, slower than the whole rows at once); chosen by itself only for
//   a phase of at least `min_work` terms, below which the hand-over costs
//   more than it saves.
bool FastSectionSteps::SharedBlocksFit(double work, double min_work) const {
  return point_work_ != nullptr && BlockCount() >= 2 && (!choice_.automatic || work >= min_work) &&
         point_work_->HasHelpers();
}

// - StepRows: always; the way every other falls back to.
SumStrategy FastSectionSteps::Choose(ChoicePoint at, int t, double work) const {
  switch (at) {
    case ChoicePoint::Section:
      if (!choice_.automatic && choice_.forced == SumStrategy::Literal) return SumStrategy::Literal;
      return choice_.Allows(SumStrategy::SmallTable) && SmallTableFits() ? SumStrategy::SmallTable
                                                                          : SumStrategy::StepRows;
    case ChoicePoint::BeforeStep:
      if (choice_.Allows(SumStrategy::CarriedSums) && CarriedSumsFit(t)) return SumStrategy::CarriedSums;
      return small_ ? SumStrategy::SmallTable : SumStrategy::StepRows;
    case ChoicePoint::SwitchedSums:
      if (small_) return SumStrategy::SmallTable;
      return choice_.Allows(SumStrategy::SharedBlocks) && SharedBlocksFit(work, kMinSharedTerms)
                 ? SumStrategy::SharedBlocks
                 : SumStrategy::StepRows;
    case ChoicePoint::BaseField:
      return choice_.Allows(SumStrategy::SharedBlocks) && SharedBlocksFit(work, kMinSharedBaseTerms)
                 ? SumStrategy::SharedBlocks
                 : SumStrategy::StepRows;
  }
  return SumStrategy::StepRows;
}

int FastSectionSteps::BaseFactors(Extended step_time, int j_begin, int n, Extended* factors) const {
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

bool FastSectionSteps::QuietBaseField(const SectionState& s) {
  const std::size_t D = D_;
  base_modes_ = BaseFactors(s.StepTime, 0, D_, p_.data());
  acc_.resize(D);
  const int blocks = BlockCount();
  const double work = static_cast<double>(D_) * D_ * base_modes_;
  if (Choose(ChoicePoint::BaseField, s.CurrentStep, work) != SumStrategy::SharedBlocks) {
    BaseSums(p_.data(), D, base_modes_, D_, acc_.data());
    return !x87::ErrorFlagged();
  }
  return SharedSums(blocks, [&](int b, double* sums) {
    BaseSums(&p_[b * kBlockPoints], D, base_modes_, BlockWidth(b), sums);
  });
}

template <class F>
bool FastSectionSteps::SharedSums(int blocks, F&& sums_of_block) {
  std::atomic<bool> flagged{false};
  point_work_->Run(blocks, [&](int b) {
    // The sums live in a buffer of the block's own while they are formed: the
    // neighbouring block's points may share a cache line of acc_.
    alignas(64) double sums[kBlockPoints];
    sums_of_block(b, sums);
    std::copy(sums, sums + BlockWidth(b), acc_.begin() + b * kBlockPoints);
    if (x87::ErrorFlagged()) flagged.store(true, std::memory_order_relaxed);
  });
  return !flagged.load() && !x87::ErrorFlagged();
}

void FastSectionSteps::BaseSums(const Extended* factors, std::size_t stride, int modes, int n, double* acc) const {
  std::fill(acc, acc + n, 0.0);
  for (int i = 1; i <= D_; ++i) {
    for (int k = 1; k <= modes; ++k) {
      const Extended s_i = Sine(k, i);
      const Extended* p = factors + (k - 1) * stride;
      for (int j = 0; j < n; ++j) acc[j] = AddTerm<Q>(acc[j], BaseTerm<Q>(s_i, p[j], L_));
    }
  }
}

int FastSectionSteps::FormRows(Extended elapsed, RowScratch& out) const {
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

FastSectionSteps::FactorRows FastSectionSteps::RowsOf(const CacheEntry& entry) const {
  FactorRows rows;
  rows.modes = entry.modes;
  rows.id = entry.id;
  if (entry.split)
    rows.split = split_cache_.data() + entry.offset;
  else
    rows.rows = cache_.data() + entry.offset;
  return rows;
}

void FastSectionSteps::ReserveCacheRows(std::size_t entries) {
  // Each entry starts on a cache line: at most 3 entries of padding.
  const std::size_t room = entries * (static_cast<std::size_t>(K_) * D_ + 4);
  GrowCacheArray(cache_, std::min(max_cache_entries_, cache_.size() + room), max_cache_entries_);
  GrowCacheArray(split_cache_, std::min(max_cache_entries_, split_cache_.size() + room), max_cache_entries_);
}

FastSectionSteps::FactorRows FastSectionSteps::CachedRows(int slot, Extended elapsed) {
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

void FastSectionSteps::FormSmallRows(const SectionState& s, int d, int first) {
  // A small section is one block: its rows are [k - 1][j - 1].
  const int modes = FormRows(ElapsedTime<Q>(s.StepTime, s.SwitchTime[first]), scratch_);
  const std::size_t stride = static_cast<std::size_t>(modes) * D_;
  small_offset_[d] = small_table_.size();
  small_stride_[d] = static_cast<int>(stride);
  for (int p = 1; p <= D_; ++p) {
    int used = 0;
    for (int k = 1; k <= modes; ++k) {
      const Extended source_sine = Sine(k, p);
      const Extended* c2 = scratch_.rows.data() + static_cast<std::size_t>(k - 1) * D_;
      bool nonzero = false;
      for (int j = 0; j < D_; ++j) {
        small_table_.push_back(SwitchedTerm<Q>(source_sine, c2[j]));
        nonzero |= small_table_.back() != 0.0;
      }
      if (nonzero) used = k;
    }
    small_modes_[static_cast<std::size_t>(d) * D_ + (p - 1)] = used;
  }
}

template <int kD, class Adds>
[[gnu::always_inline]] inline void FastSectionSteps::SmallSectionSums(const SectionState& s, int t,
                                                                      bool keep_partials, Adds adds) {
  alignas(32) double acc[8] = {};
  const std::size_t events = s.SwitchCount;
  for (const Group& group : groups_) {
    // Without a wrap the elapsed time of a group is (t - step + 1) * S.
    const int d = t - group.step + 1;
    if (small_offset_[d] == kNoTerms) {
      FormSmallRows(s, d, group.first);
      // The rows hold the terms of every source point, also of those that
      // have no event here, which the literal evaluation never forms: where
      // any of that flagged, the step is replayed and the section goes on
      // by term rows, which form only the terms of the events met.
      // coverage: no test furnace has a term of a point without an event
      // flag while the events' own terms do not; the fallback is the
      // replay every other flag takes.
      if (x87::ErrorFlagged()) {
        small_ = false;  // GCOVR_EXCL_LINE
        return;          // GCOVR_EXCL_LINE
      }
    }
    const double* rows = small_table_.data() + small_offset_[d];
    const std::size_t stride = small_stride_[d];
    const int* modes = &small_modes_[static_cast<std::size_t>(d) * kD];
    for (int e = group.first; e < group.end; ++e) {
      const int p = s.SwitchPoint[e] - 1;
      adds.template Rows<kD>(acc, rows + p * stride, modes[p]);
      if (keep_partials)
        for (int j = 0; j < kD; ++j)
          if (partial_slot_[j] >= 0)
            partial_[static_cast<std::size_t>(partial_slot_[j]) * events + (e - 1)] = acc[j];
    }
  }
  std::copy(acc, acc + kD, acc_.begin());
}

const double* FastSectionSteps::TermRows(const FactorRows& rows, int p, int& modes) {
  if (rows.id < 0) return nullptr;
  TermSlot& slot = term_slots_[static_cast<std::size_t>(rows.id) * D_ + (p - 1)];
  if (slot.offset == kNoTerms && (terms_full_ || !FormTermRows(rows, p, slot))) return nullptr;
  modes = slot.modes;
  return terms_.data() + slot.offset;
}

bool FastSectionSteps::FormTermRows(const FactorRows& rows, int p, TermSlot& slot) {
  const std::size_t start = AlignedIndex(terms_, terms_.size());
  const std::size_t end = start + static_cast<std::size_t>(rows.modes) * D_;
  if (end > kMaxTermEntries || !Charge(terms_charged_, end * sizeof(double)) ||
      !GrowCacheArray(terms_, end, kMaxTermEntries)) {
    // Later rows are not formed either, so that a shared step need not look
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

void FastSectionSteps::FormTermBlock(const FactorRows& rows, int p, int b, double* out) const {
  const int width = BlockWidth(b);
  std::size_t i = static_cast<std::size_t>(b) * kBlockPoints * rows.modes;  // the c2 value
  for (int k = 1; k <= rows.modes; ++k) {
    const Extended source_sine = Sine(k, p);
    for (int j = 0; j < width; ++j) *out++ = SwitchedTerm<Q>(source_sine, FactorAt(rows, i++));
  }
}

const double* FastSectionSteps::KnownTerms(const FactorRows& rows, int p, int& modes) const {
  // Most elapsed times have no term rows at all once the cache is full: they
  // are told by one flag per elapsed time, without a look at the index.
  if (rows.id < 0 || !has_terms_[static_cast<std::size_t>(rows.id)]) return nullptr;
  const TermSlot& slot = term_slots_[static_cast<std::size_t>(rows.id) * D_ + (p - 1)];
  if (slot.offset == kNoTerms) return nullptr;
  modes = slot.modes;
  return terms_.data() + slot.offset;
}

template <class Adds>
[[gnu::always_inline]] inline void FastSectionSteps::SumPoints(const SectionState& s, int b_begin, int b_end,
                                                               bool keep_partials, RowScratch& scratch,
                                                               double* acc, Adds adds) {
  const int j_begin = b_begin * kBlockPoints;
  const int j_end = std::min(D_, b_end * kBlockPoints);
  // With the lanes past the last point: the four-lane adds carry them along.
  std::fill(acc, acc + (b_end - b_begin) * kBlockPoints, 0.0);
  const std::size_t events = s.SwitchCount;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    FactorRows rows = group_rows_[g];
    if (!rows.found()) {
      rows.modes = FormRows(ElapsedTime<Q>(s.StepTime, s.SwitchTime[groups_[g].first]), scratch);
      rows.rows = scratch.rows.data();
    }
    // The blocks of eight points in full take the adds written for eight;
    // only a last, narrower block picks its width.
    const int full_end = std::min(b_end, D_ / kBlockPoints);
    const int tail_width = D_ - full_end * kBlockPoints;
    for (int e = groups_[g].first; e < groups_[g].end; ++e) {
      if (rows.modes > 0) {
        const int p = s.SwitchPoint[e];
        int modes = rows.modes;
        // The factor rows, split or 80-bit, times the event point's sines.
        const auto add_factor_blocks = [&](const auto* factors) {
          AddEventBlocks(acc, factors, modes, b_begin, full_end, b_end, tail_width, [&](double* a, const auto* f) {
            AddTermsFixed<kBlockPoints>(a, f, modes, &sine_[p - 1], D_);
          }, [&](int width, double* a, const auto* f) {
            WithWidth(width, [&](auto n) { AddTermsFixed<decltype(n)::value>(a, f, modes, &sine_[p - 1], D_); });
          });
        };
        if (const double* terms = TermRows(rows, p, modes))
          AddEventBlocks(acc, terms, modes, b_begin, full_end, b_end, tail_width, [&](double* a, const double* t) {
            adds.template Rows<kBlockPoints>(a, t, modes);
          }, [&](int width, double* a, const double* t) {
            WithWidth(width, [&](auto n) { adds.template Rows<decltype(n)::value>(a, t, modes); });
          });
        else if (rows.split != nullptr)
          add_factor_blocks(rows.split);
        else
          add_factor_blocks(rows.rows);
      }
      if (keep_partials)
        for (int j = j_begin; j < j_end; ++j)
          if (partial_slot_[j] >= 0)
            partial_[static_cast<std::size_t>(partial_slot_[j]) * events + (e - 1)] = acc[j - j_begin];
    }
  }
}

template <int kN, class Adds>
[[gnu::always_inline]] inline void FastSectionSteps::SumBlock(const SectionState& s, int b, bool keep_partials,
                                                              RowScratch& scratch, double* acc, Adds adds) {
  const int j_begin = b * kBlockPoints;
  const std::size_t events = s.SwitchCount;
  // The block's points that report, and the rows of their partial sums.
  int report_point[kN];
  double* report_row[kN];
  int reports = 0;
  if (keep_partials)
    for (int j = 0; j < kN; ++j)
      if (const int slot = partial_slot_[j_begin + j]; slot >= 0) {
        report_point[reports] = j;
        report_row[reports++] = partial_.data() + static_cast<std::size_t>(slot) * events;
      }
  std::fill(acc, acc + kBlockPoints, 0.0);  // with the lanes past the block's points
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    FactorRows rows = group_rows_[g];
    if (!rows.found()) {
      rows.modes = FormRows(ElapsedTime<Q>(s.StepTime, s.SwitchTime[groups_[g].first]), scratch);
      rows.rows = scratch.rows.data();
    }
    const bool any_terms = rows.id >= 0 && has_terms_[static_cast<std::size_t>(rows.id)];
    const std::size_t factor_block = static_cast<std::size_t>(j_begin) * rows.modes;
    for (int e = groups_[g].first; e < groups_[g].end; ++e) {
      if (rows.modes > 0) {
        const int p = s.SwitchPoint[e];
        const Extended* sines = &sine_[p - 1];
        int modes = rows.modes;
        const double* terms = any_terms ? KnownTerms(rows, p, modes) : nullptr;
        if (terms != nullptr)
          adds.template Rows<kN>(acc, terms + static_cast<std::size_t>(j_begin) * modes, modes);
        else
          AddFactorTerms<kN>(acc, rows, factor_block, sines, D_);
      }
      for (int r = 0; r < reports; ++r) report_row[r][e - 1] = acc[report_point[r]];
    }
  }
}

void FastSectionSteps::SumSharedBlock(const SectionState& s, int b, bool keep_partials, RowScratch& scratch,
                                      double* acc) {
  // A block may run on a helper thread: its own SSE state decides.
  const bool four_lanes = wide_adds_ && WideAddsUsable();
  WithWidth(BlockWidth(b), [&](auto n) {
    WithAdds(four_lanes, [&](auto adds) __attribute__((always_inline)) {
      SumBlock<decltype(n)::value>(s, b, keep_partials, scratch, acc, adds);
    });
  });
}

bool FastSectionSteps::PreparePartials(int events) {
  partial_slot_.assign(D_, -1);
  int slots = 0;
  for (int j = 0; j < D_; ++j)
    if (reporting_[j + 1]) partial_slot_[j] = slots++;
  if (static_cast<std::size_t>(slots) * events > max_partial_entries_) return false;
  partial_.resize(static_cast<std::size_t>(slots) * events);
  return true;
}

bool FastSectionSteps::QuietSwitchedSums(const SectionState& s, int t, bool keep_partials) {
  if (keep_partials && !PreparePartials(s.SwitchCount)) return false;
  // Whole blocks: the four-lane adds carry the lanes past the last point.
  acc_.resize(static_cast<std::size_t>(BlockCount()) * kBlockPoints);
  if (small_) {
    ++steps_[SumStrategy::SmallTable];
    WithWidth(D_, [&](auto n) {
      WithAdds(wide_adds_, [&](auto adds) __attribute__((always_inline)) {
        SmallSectionSums<decltype(n)::value>(s, t, keep_partials, adds);
      });
    });
    return !x87::ErrorFlagged();
  }
  // The rows of every group for this step. Without a wrap of StepTime the
  // elapsed time of a group recorded at step r is (t - r + 1) * S, which
  // takes the slot t - r + 1 (0 for S = 0, where every elapsed time is 0).
  group_rows_.resize(groups_.size());
  // Room first for the rows still to be formed: the caches must not move
  // while group_rows_ points into them.
  std::size_t unknown = 0;
  for (const Group& group : groups_)
    unknown += !never_wraps_ || slot_entry_[static_cast<std::size_t>(S_ == 0 ? 0 : t - group.step + 1)].modes < 0;
  ReserveCacheRows(unknown);
  double work = 0;  // terms of the step, counted by rows
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (K_ < 1) {
      group_rows_[g] = FactorRows{};
      continue;
    }
    const int slot = !never_wraps_ ? -1 : S_ == 0 ? 0 : t - groups_[g].step + 1;
    const CacheEntry* known = slot >= 0 ? &slot_entry_[static_cast<std::size_t>(slot)] : nullptr;
    FactorRows& rows = group_rows_[g];
    if (known != nullptr && known->modes >= 0) {
      // Field by field: a whole-struct copy through the stack stalls here.
      rows.modes = known->modes;
      rows.id = known->id;
      rows.rows = known->split ? nullptr : cache_.data() + known->offset;
      rows.split = known->split ? split_cache_.data() + known->offset : nullptr;
    } else {
      rows = CachedRows(slot, ElapsedTime<Q>(s.StepTime, s.SwitchTime[groups_[g].first]));
      // Rows the full cache could not keep are in scratch_, which the next
      // group's would overwrite: they are formed again at each use.
      if (rows.id < 0) {
        rows.rows = nullptr;
        rows.split = nullptr;
      }
    }
    work += static_cast<double>(groups_[g].end - groups_[g].first) * rows.modes * D_;
  }
  // A heavy step shares its blocks of points out; each block forms its own
  // sums, in the same order, and notes its own flags.
  const int blocks = BlockCount();
  const SumStrategy strategy = Choose(ChoicePoint::SwitchedSums, t, work);
  ++steps_[strategy];
  if (strategy != SumStrategy::SharedBlocks) {
    WithAdds(wide_adds_, [&](auto adds) __attribute__((always_inline)) {
      SumPoints(s, 0, blocks, keep_partials, scratch_, acc_.data(), adds);
    });
    return !x87::ErrorFlagged();
  }
  // The blocks only read: the term rows still to be formed are formed here
  // first.
  if (!terms_full_)
    for (std::size_t g = 0; g < groups_.size(); ++g)
      for (int e = groups_[g].first; e < groups_[g].end; ++e) {
        int modes = 0;
        TermRows(group_rows_[g], s.SwitchPoint[e], modes);
      }
  if (block_scratch_.size() < static_cast<std::size_t>(blocks)) block_scratch_.resize(blocks);
  return SharedSums(blocks, [&](int b, double* sums) {
    SumSharedBlock(s, b, keep_partials, block_scratch_[b], sums);
  });
}

bool FastSectionSteps::StartCarriedSums(const SectionState& s, int t) {
  const std::size_t cells = CellAt(BlockCount(), 0);
  if (!Charge(carried_charged_, 2 * cells * sizeof(double))) return false;
  // The c2 caches must not move while the helpers read them: room for the
  // rows of every distance.
  ReserveCacheRows(kStepCount + 1);
  cells_.assign(cells, 0.0);
  base_cells_.assign(cells, 0.0);
  carried_flagged_.reset(new std::atomic<bool>[kStepCount + 1]());
  replay_flagged_.reset(new std::atomic<bool>[kStepCount + 1]());
  carried_start_ = t;
  tiles_ = (kStepCount - t + kTileSteps) / kTileSteps;
  pairs_.reset(new Pair[static_cast<std::size_t>(tiles_) * BlockCount()]);
  if (posted_ == nullptr) {
    posted_.reset(new PostedGroup[kStepCount + 1]);
    posted_points_.reset(new std::int32_t[kMaxPoints + 1]);
  }
  posted_count_.store(0, std::memory_order_relaxed);
  current_tile_.store(0, std::memory_order_relaxed);
  carried_done_.store(false, std::memory_order_relaxed);
  // Memory a chunk at a time, as the rows are reserved.
  carried_terms_.Prepare(kMaxCarriedTermEntries, static_cast<std::size_t>(K_) * D_);
  carried_terms_used_ = 0;
  carried_terms_full_ = false;
  carried_point_.assign(D_ + 1, -1);
  carried_seen_.assign(D_ + 1, 0);
  if (carried_points_room_ < static_cast<std::size_t>(D_)) {
    carried_points_room_ = D_;
    carried_term_at_.reset(new std::atomic<std::size_t>[carried_points_room_ * (kStepCount + 1)]);
    carried_formed_.reset(new std::atomic<unsigned char>[carried_points_room_ * (kStepCount + 1) * BlockCount()]);
  }
  carried_reach_.clear();
  added_ = 0;
  carried_ = true;
  PostNewGroups(s, t);
  return true;
}

void FastSectionSteps::ReserveCarriedTerms(int p, int d_begin, int d_end) {
  constexpr std::size_t kDistances = kStepCount + 1;
  if (carried_point_[p] < 0) {
    const std::size_t i = carried_reach_.size();
    for (std::size_t d = 0; d < kDistances; ++d) carried_term_at_[i * kDistances + d].store(kNoTerms);
    for (std::size_t x = 0; x < kDistances * BlockCount(); ++x)
      carried_formed_[i * kDistances * BlockCount() + x].store(0);
    carried_point_[p] = static_cast<int>(i);
    carried_reach_.push_back({d_begin, d_begin - 1});
  }
  const int i = carried_point_[p];
  auto& [reached_begin, reached_end] = carried_reach_[i];
  const std::size_t cells = CellAt(BlockCount(), 0);
  for (int d = d_begin; d <= d_end && !carried_terms_full_; ++d) {
    if (d >= reached_begin && d <= reached_end) {
      d = reached_end;  // reserved before
      continue;
    }
    std::atomic<std::size_t>& at = carried_term_at_[i * kDistances + d];
    const CacheEntry& entry = slot_entry_[static_cast<std::size_t>(d)];
    if (at.load(std::memory_order_relaxed) != kNoTerms || entry.modes < 0) continue;
    // Every distance's rows start on a cache line, as the term rows do.
    const std::size_t start = ChunkedTerms::AlignedIndex(carried_terms_used_);
    const std::size_t end = start + static_cast<std::size_t>(entry.modes) * D_;
    if (end > kMaxCarriedTermEntries || !Charge(carried_charged_, (2 * cells + end) * sizeof(double))) {
      carried_terms_full_ = true;
      break;
    }
    carried_terms_.Reserve(start);
    at.store(start, std::memory_order_relaxed);
    carried_terms_used_ = end;
  }
  if (d_end >= reached_begin - 1 && d_begin <= reached_end + 1) {
    reached_begin = std::min(reached_begin, d_begin);
    reached_end = std::max(reached_end, d_end);
    // coverage: the ranges PostGroup gives a point always meet; were one
    // apart, the longer would be kept.
  } else if (d_end - d_begin > reached_end - reached_begin) {  // GCOVR_EXCL_LINE
    reached_begin = d_begin;  // GCOVR_EXCL_LINE
    reached_end = d_end;      // GCOVR_EXCL_LINE
  }
}

const double* FastSectionSteps::CarriedTerms(const std::atomic<std::size_t>& at, std::atomic<unsigned char>& formed,
                                             int p, int b, const CacheEntry& entry) {
  unsigned char state = formed.load(std::memory_order_acquire);
  const std::size_t start = at.load(std::memory_order_relaxed);
  if (start == kNoTerms) return nullptr;
  double* const first = carried_terms_.At(start);
  if (first == nullptr) return nullptr;
  double* terms = first + static_cast<std::size_t>(b) * kBlockPoints * entry.modes;
  if (state == 2) return terms;
  if (state != 0 || !formed.compare_exchange_strong(state, 1, std::memory_order_relaxed)) return nullptr;
  FormTermBlock(RowsOf(entry), p, b, terms);
  formed.store(2, std::memory_order_release);
  return terms;
}

template <int kN, class Adds>
[[gnu::always_inline]] inline void FastSectionSteps::AddGroupTerms(const PostedGroup& group,
                                                                   int b, int first, int last, Adds adds) {
  // Event by event, each over the steps: every step's sums still take the
  // events in their order, and the term rows of one event point are read
  // at one stride.
  constexpr std::size_t kDistances = kStepCount + 1;
  const std::size_t blocks = BlockCount();
  for (int e = group.first; e < group.end; ++e) {
    const int p = posted_points_[e];
    // The point's term rows: where each distance's start, and whether the
    // block's are formed.
    const int i = carried_point_[p];
    const std::atomic<std::size_t>* at = i >= 0 ? &carried_term_at_[i * kDistances] : nullptr;
    std::atomic<unsigned char>* formed = i >= 0 ? &carried_formed_[i * kDistances * blocks + b] : nullptr;
    for (int t = first; t <= last; ++t) {
      const int d = t - group.step + 1;
      const CacheEntry& entry = slot_entry_[static_cast<std::size_t>(d)];
      if (entry.modes < 0) continue;  // not cached (PostGroup marked the step): nothing to add
      double* sums = CarriedCell(b, t);
      if (const double* terms = at != nullptr ? CarriedTerms(at[d], formed[d * blocks], p, b, entry) : nullptr) {
        adds.template Rows<kN>(sums, terms, entry.modes);
      } else {
        AddFactorTerms<kN>(sums, RowsOf(entry), static_cast<std::size_t>(b) * kBlockPoints * entry.modes,
                           &sine_[p - 1], D_);
      }
    }
  }
}

void FastSectionSteps::CarriedBaseSums(int b, int first, int last, std::vector<Extended>& factors) {
  const int width = BlockWidth(b);
  const int j_begin = b * kBlockPoints;
  for (int t = first; t <= last; ++t) {
    x87::ClearFlags();
    const int modes = BaseFactors(StepTimeOf(t, S_), j_begin, width, factors.data());
    BaseSums(factors.data(), width, modes, width, BaseCell(b, t));
    if (x87::ErrorFlagged()) replay_flagged_[t].store(true, std::memory_order_relaxed);
  }
}

void FastSectionSteps::WorkOnPair(int q, std::vector<Extended>& scratch) {
  Pair& pair = pairs_[q];
  const int blocks = BlockCount();
  const int b = q % blocks;
  const int first = carried_start_ + (q / blocks) * kTileSteps;
  const int last = std::min(kStepCount, first + kTileSteps - 1);
  if (!pair.base_done.load(std::memory_order_relaxed)) {
    CarriedBaseSums(b, first, last, scratch);
    // A condition planted by a test, as a fault in these base sums raises it.
    if (planted_base_ >= first && planted_base_ <= last)
      replay_flagged_[planted_base_].store(true, std::memory_order_relaxed);
    pair.base_done.store(true, std::memory_order_release);
  }
  const int posted = posted_count_.load(std::memory_order_acquire);
  const int added = pair.added.load(std::memory_order_relaxed);
  if (added < posted) {
    x87::ClearFlags();
    // A pair may be taken on a helper thread: its own SSE state decides.
    const bool four_lanes = wide_adds_ && WideAddsUsable();
    int touched = last + 1;  // the first step a group reached
    WithWidth(BlockWidth(b), [&](auto n) {
      WithAdds(four_lanes, [&](auto adds) __attribute__((always_inline)) {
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
    if (planted_switched_ >= touched && planted_switched_ <= last) RaiseInvalid();
    // Checked once for all the steps: a status read per step and group
    // measured several per cent ("one section with D = 100" on every core).
    if (x87::ErrorFlagged())
      for (int t = touched; t <= last; ++t) carried_flagged_[t].store(true, std::memory_order_relaxed);
    pair.added.store(posted, std::memory_order_release);
  }
}

bool FastSectionSteps::TakePair(int tile, int start, std::vector<Extended>& scratch) {
  const int blocks = BlockCount();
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

void FastSectionSteps::WaitForStep(int t, int groups) {
  const int blocks = BlockCount();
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

void FastSectionSteps::PostNewGroups(const SectionState& s, int from) {
  for (std::size_t g = added_; g < groups_.size(); ++g) PostGroup(s, g, from);
  added_ = std::max(added_, groups_.size());
}

void FastSectionSteps::PostGroup(const SectionState& s, std::size_t g, int from) {
  if (from > kStepCount) return;
  const Group group = groups_[g];
  // The rows of every distance the group reaches, formed here first (the
  // pairs only read them); a condition flagged while forming them has the
  // step evaluated literally (the shared steps would not form them again).
  if (x87::ErrorFlagged()) replay_flagged_[from].store(true, std::memory_order_relaxed);
  x87::ClearFlags();
  for (int t = from; t <= kStepCount; ++t) {
    const int slot = t - group.step + 1;
    if (slot_entry_[static_cast<std::size_t>(slot)].modes >= 0) continue;
    const FactorRows rows = CachedRows(slot, ElapsedTime<Q>(StepTimeOf(t, S_), s.SwitchTime[group.first]));
    if (x87::ErrorFlagged() || rows.id < 0) replay_flagged_[t].store(true, std::memory_order_relaxed);
    x87::ClearFlags();
  }
  // The term rows of the group's event points at every distance it
  // reaches, reserved here (the pairs form them).
  for (int e = group.first; e < group.end && !carried_terms_full_; ++e) {
    const int p = s.SwitchPoint[e];
    if (carried_seen_[p] == g + 1) continue;
    carried_seen_[p] = g + 1;
    ReserveCarriedTerms(p, from - group.step + 1, kStepCount - group.step + 1);
  }
  // The pairs read the event points from here: a step replayed literally
  // writes its events into the state again.
  std::copy(&s.SwitchPoint[group.first], &s.SwitchPoint[group.end], &posted_points_[group.first]);
  const int n = posted_count_.load(std::memory_order_relaxed);
  posted_[n] = {group.first, group.end, group.step, from};
  posted_count_.store(n + 1, std::memory_order_release);
}

void FastSectionSteps::CarriedStep(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  const int first_event = s.SwitchCount + 1;
  current_tile_.store(TileOf(t), std::memory_order_relaxed);
  // The base sums, and the switched sums of the groups before this step.
  WaitForStep(t, posted_count_.load(std::memory_order_relaxed));
  if (replay_flagged_[t].load(std::memory_order_relaxed)) return ReplayStep(s, run, t, first_event);
  GatherCells(base_cells_, t);
  CommitBaseField(s, run, t);
  NoteNewEvents(first_event, s.SwitchCount, t);
  PostNewGroups(s, t);
  if (s.SwitchCount > 0) {
    const bool any_reporting = NoteReportingPoints(s, run, t);
    WaitForStep(t, posted_count_.load(std::memory_order_relaxed));
    if (replay_flagged_[t].load(std::memory_order_relaxed)) return ReplayStep(s, run, t, first_event);
    // A flag marks every step its pair added to since it was last taken:
    // such a step has its sums formed again by the shared steps, which tell
    // whether it raises anything itself.
    const bool again = carried_flagged_[t].load(std::memory_order_relaxed);
    summed_again_ += again;
    if (!again) ++steps_[SumStrategy::CarriedSums];
    const bool sums = again ? QuietSwitchedSums(s, t, any_reporting) : CarriedStepSums(s, t, any_reporting);
    if (!sums) return ReplayStep(s, run, t, first_event);
    CommitSwitchedSums(s, run, t);
  }
}

void FastSectionSteps::CarriedSteps(SectionState& s, const SectionRun& run, int t0) {
  // The helpers take pairs from the tile of the current step on, each from
  // its own place in it, until the steps are done.
  // More chunks than helpers so far, so that helpers that come later join
  // in too; the chunks no helper took return at once when the steps are
  // done. Each thread has the scratch of its own chunk (the last: this
  // thread's), room for the base factors of a block, taken here.
  const int chunks = std::max(kMostHelpers, point_work_->Helpers() + 1);
  pair_scratch_.resize(chunks + 1);
  for (std::vector<Extended>& scratch : pair_scratch_) scratch.resize(static_cast<std::size_t>(K_) * kBlockPoints);
  const std::function<void(int)> take = [&](int chunk) {
    while (!carried_done_.load(std::memory_order_acquire))
      if (!TakePair(current_tile_.load(std::memory_order_relaxed), chunk * 7, pair_scratch_[chunk])) _mm_pause();
  };
  point_work_->RunAlongside(chunks, take, [&] {
    struct Done {
      std::atomic<bool>& done;
      ~Done() { done.store(true, std::memory_order_release); }
    } done{carried_done_};
    for (int t = t0; t <= kStepCount; ++t) {
      StopWhenCancelled(run.cancel);
      CarriedStep(s, run, t);
      AfterStep(s, run, t);
    }
  });
  carried_ = false;
}

bool FastSectionSteps::CarriedStepSums(const SectionState& s, int t, bool keep_partials) {
  GatherCells(cells_, t);
  const int events = s.SwitchCount;
  if (keep_partials) {
    if (!PreparePartials(events)) return false;
    // A reporting point's sum formed again event by event, for the sums
    // after each event; the same adds as its carried sum.
    for (int j = 0; j < D_; ++j) {
      if (partial_slot_[j] < 0) continue;
      double* partial = &partial_[static_cast<std::size_t>(partial_slot_[j]) * events];
      const int b = j / kBlockPoints;
      const std::size_t in_block = static_cast<std::size_t>(j - b * kBlockPoints);
      double sum = 0;
      for (const Group& group : groups_) {
        const FactorRows rows = RowsOf(slot_entry_[static_cast<std::size_t>(t - group.step + 1)]);
        const std::size_t block = static_cast<std::size_t>(b) * kBlockPoints * rows.modes;
        for (int e = group.first; e < group.end; ++e) {
          const int p = s.SwitchPoint[e];
          for (int k = 0; k < rows.modes; ++k) {
            const std::size_t i = block + static_cast<std::size_t>(k) * BlockWidth(b) + in_block;
            sum = AddTerm<Q>(sum, SwitchedTerm<Q>(Sine(k + 1, p), FactorAt(rows, i)));
          }
          partial[e - 1] = sum;
        }
      }
    }
  }
  return !x87::ErrorFlagged();
}

void FastSectionSteps::CommitSwitchedSums(SectionState& s, const SectionRun& run, int t) {
  const int events = s.SwitchCount;
  for (int j = 1; j <= D_; ++j) {
    s.ReportSource = 0.0;
    s.ReportTime = 0.0;
    if (reporting_[j]) {
      const double* partial = &partial_[static_cast<std::size_t>(partial_slot_[j - 1]) * events];
      for (int e = 1; e <= events; ++e) {
        s.SwitchField[j] = partial[e - 1];
        ReportSwitchOn(s, run, j, e);
      }
    }
    s.SwitchField[j] = acc_[j - 1];
    s.History(j, t) = AddTerm<detail::CheckedInstructions>(s.BaseField[j], s.SwitchField[j]);
  }
}

void FastSectionSteps::NoteNewEvents(int first, int last, int t) {
  if (last >= first) groups_.push_back({first, last + 1, t});
}

void FastSectionSteps::ReplayStep(SectionState& s, const SectionRun& run, int t, int first_event) {
  ++replayed_;
  ++steps_[SumStrategy::Literal];
  x87::ClearFlags();
  // The step's base field may have noted its events already; the literal
  // step records them again.
  while (!groups_.empty() && groups_.back().first >= first_event) groups_.pop_back();
  s.SwitchCount = first_event - 1;
  RunSectionStep(s, run, t);
  x87::ClearFlags();
  NoteNewEvents(first_event, s.SwitchCount, t);
  // The literal step formed this step's sums; later steps carry the group.
  if (carried_) PostNewGroups(s, t + 1);
}

void FastSectionSteps::Step(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  const int first_event = s.SwitchCount + 1;
  if (D_ >= 1) {
    if (!QuietBaseField(s)) return ReplayStep(s, run, t, first_event);
    // What the mode loops of the phase leave behind.
    CommitBaseField(s, run, t);
    NoteNewEvents(first_event, s.SwitchCount, t);
  }
  if (s.SwitchCount > 0) {
    const bool any_reporting = NoteReportingPoints(s, run, t);
    if (!QuietSwitchedSums(s, t, any_reporting)) return ReplayStep(s, run, t, first_event);
    CommitSwitchedSums(s, run, t);
  }
}

void FastSectionSteps::CommitBaseField(SectionState& s, const SectionRun& run, int t) {
  // What the mode loops of the phase leave behind.
  if (K_ >= 1) s.ModeIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(K_) + 1u);
  for (int j = 1; j <= D_; ++j) {
    s.BaseField[j] = acc_[j - 1];
    DetectSwitchOn(s, run, j, t);
    s.History(j, t) = s.BaseField[j];
  }
}

bool FastSectionSteps::NoteReportingPoints(const SectionState& s, const SectionRun& run, int t) {
  bool any_reporting = false;
  for (int j = 1; j <= D_; ++j) {
    reporting_[j] = s.History(j, t) >= run.section.SetTemperature;
    any_reporting |= reporting_[j] != 0;
  }
  return any_reporting;
}

void FastSectionSteps::GatherCells(const std::vector<double>& cells, int t) {
  acc_.resize(static_cast<std::size_t>(BlockCount()) * kBlockPoints);
  for (int b = 0; b < BlockCount(); ++b) {
    const double* cell = &cells[CellAt(b, t)];
    std::copy(cell, cell + BlockWidth(b), acc_.begin() + b * kBlockPoints);
  }
}

void FastSectionSteps::Run(SectionState& s, const SectionRun& run) {
  D_ = std::max(run.section.PointCount, 0);
  K_ = std::max(run.globals.ModeCount, 0);
  L_ = run.section.SegmentLength;
  point_work_ = run.point_work;
  wide_adds_ = allow_four_lanes_ && WideAddsUsable();
  replayed_ = 0;
  summed_again_ = 0;
  x87::ClearFlags();
  const bool literal = !choice_.automatic && choice_.forced == SumStrategy::Literal;
  if (literal || (D_ >= 1 && K_ >= 1 && !PrepareSectionFactors(s, run))) {
    // The literal evaluation faults within the first step (or the section is
    // too large for the factor tables, or the literal one was asked for):
    // run it as written. Its steps count once it is complete.
    x87::ClearFlags();
    RunSectionSteps(s, run);
    steps_[SumStrategy::Literal] += kStepCount;
    return;
  }
  x87::ClearFlags();
  S_ = run.globals.TimeStep;
  never_wraps_ = StepTimeNeverWraps(S_);
  groups_.clear();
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
  reporting_.assign(D_ + 1, 0);
  carried_ = false;
  added_ = 0;
  // Small sections sum by the small table (see the header); the others by
  // term rows and factor rows, chosen per event.
  small_ = Choose(ChoicePoint::Section, 0, 0) == SumStrategy::SmallTable;
  const std::size_t small_entries = small_ ? std::size_t{kStepCount} * K_ * D_ * D_ : 0;
  small_ = small_ && Charge(small_charged_, small_entries * sizeof(double));
  small_table_.clear();
  if (small_) {
    small_offset_.assign(kStepCount + 1, kNoTerms);
    small_stride_.assign(kStepCount + 1, 0);
    small_modes_.assign(static_cast<std::size_t>(kStepCount + 1) * D_, 0);
    small_table_.reserve(small_entries);
  }
  for (int t = 1; t <= kStepCount; ++t) {
    // Once events were noted, the steps may go on by carried sums.
    if (s.SwitchCount > 0 && Choose(ChoicePoint::BeforeStep, t, 0) == SumStrategy::CarriedSums &&
        StartCarriedSums(s, t))
      return CarriedSteps(s, run, t);
    StopWhenCancelled(run.cancel);
    Step(s, run, t);
    AfterStep(s, run, t);
  }
}

}  // namespace furnace
