#include "engine/fast/fast_section_steps.h"

#include <algorithm>
#include <cmath>

#include "engine/fast/point_work.h"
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

// acc[j] = acc[j] + rows[k][j] for j in [0, n) and each of `modes` rows in
// mode order: the terms were formed before.
template <int kN>
void AddRowsFixed(double* acc, const double* rows, int modes, int stride) {
  for (int k = 0; k < modes; ++k, rows += stride)
    for (int j = 0; j < kN; ++j) acc[j] = AddTerm<Q>(acc[j], rows[j]);
}

void AddRows(double* acc, const double* rows, int modes, int stride, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8) AddRowsFixed<8>(acc + j, rows + j, modes, stride);
  switch (n - j) {
    case 0: return;
    case 1: return AddRowsFixed<1>(acc + j, rows + j, modes, stride);
    case 2: return AddRowsFixed<2>(acc + j, rows + j, modes, stride);
    case 3: return AddRowsFixed<3>(acc + j, rows + j, modes, stride);
    case 4: return AddRowsFixed<4>(acc + j, rows + j, modes, stride);
    case 5: return AddRowsFixed<5>(acc + j, rows + j, modes, stride);
    case 6: return AddRowsFixed<6>(acc + j, rows + j, modes, stride);
    default: return AddRowsFixed<7>(acc + j, rows + j, modes, stride);
  }
}

// acc[j] = acc[j] + (source_sine * rows[k][j]) for j in [0, n) and each of
// `modes` rows in mode order; the points are independent sums and interleave.
template <int kN>
void AddTermsFixed(double* acc, const Extended* rows, int modes, int stride, const Extended* sines) {
  for (int k = 0; k < modes; ++k, rows += stride) {
    const Extended source_sine = sines[static_cast<std::size_t>(k) * stride];
    for (int j = 0; j < kN; ++j) acc[j] = AddTerm<Q>(acc[j], SwitchedTerm<Q>(source_sine, rows[j]));
  }
}

// The same for any n, in blocks of eight points so that eight sums are in
// flight and the rows of a block stay in cache across the modes.
void AddTerms(double* acc, const Extended* rows, int modes, int stride, const Extended* sines, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8) AddTermsFixed<8>(acc + j, rows + j, modes, stride, sines);
  switch (n - j) {
    case 0: return;
    case 1: return AddTermsFixed<1>(acc + j, rows + j, modes, stride, sines);
    case 2: return AddTermsFixed<2>(acc + j, rows + j, modes, stride, sines);
    case 3: return AddTermsFixed<3>(acc + j, rows + j, modes, stride, sines);
    case 4: return AddTermsFixed<4>(acc + j, rows + j, modes, stride, sines);
    case 5: return AddTermsFixed<5>(acc + j, rows + j, modes, stride, sines);
    case 6: return AddTermsFixed<6>(acc + j, rows + j, modes, stride, sines);
    default: return AddTermsFixed<7>(acc + j, rows + j, modes, stride, sines);
  }
}

// True when (t - 1) * S stays within 32 bits for every step.
bool StepTimeNeverWraps(std::int32_t S) {
  const long long largest = static_cast<long long>(kStepCount - 1) * S;
  return largest <= 2147483647LL && largest >= -2147483648LL;
}

}  // namespace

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

bool FastSectionSteps::QuietBaseField(const SectionState& s) {
  const std::size_t D = D_;
  // With StepTime > 0, g falls with k; the modes from the first negligible
  // one on add nothing (see the header).
  const bool cut = may_cut_modes_ && s.StepTime > 0;
  const Extended negligible = Q::Mul(std::fabs(static_cast<Extended>(L_)), kNegligible);
  base_modes_ = K_;
  for (int k = 1; k <= K_; ++k) {
    const Extended g = BaseGrowth<Q>(decay_[k], s.StepTime);
    if (cut && std::fabs(g) < negligible) {
      base_modes_ = k - 1;
      break;
    }
    for (int j = 1; j <= D_; ++j) p_[(k - 1) * D + (j - 1)] = BasePointFactor<Q>(Sine(k, j), g);
  }
  acc_.assign(D, 0.0);
  double* acc = acc_.data();
  for (int i = 1; i <= D_; ++i) {
    for (int k = 1; k <= base_modes_; ++k) {
      const Extended s_i = Sine(k, i);
      const Extended* p = &p_[(k - 1) * D];
      for (std::size_t j = 0; j < D; ++j) acc[j] = AddTerm<Q>(acc[j], BaseTerm<Q>(s_i, p[j], L_));
    }
  }
  return !x87::ErrorFlagged();
}

int FastSectionSteps::FormRows(Extended elapsed, std::vector<Extended>& out) const {
  // With a positive elapsed time c falls with k; the modes from the first
  // negligible one on add nothing (see the header).
  const bool cut = may_cut_modes_ && elapsed > 0;
  out.clear();
  int modes = 0;
  for (int k = 1; k <= K_; ++k) {
    const Extended c = SwitchedFactor<Q>(decay_[k], elapsed, two_over_L_);
    if (cut && std::fabs(c) < kNegligible) break;
    modes = k;
    for (int j = 1; j <= D_; ++j) out.push_back(SwitchedPointFactor<Q>(Sine(k, j), c));
  }
  return modes;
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
  if (entry != nullptr && entry->modes >= 0)
    return {entry->modes, cache_.data() + entry->offset, entry->id};
  const int modes = FormRows(elapsed, scratch_);
  if (cache_.size() + scratch_.size() > cache_.capacity()) return {modes, nullptr, -1};
  const CacheEntry formed{cache_.size(), modes, entries_++};
  cache_.insert(cache_.end(), scratch_.begin(), scratch_.end());
  term_index_.resize(static_cast<std::size_t>(entries_) * D_, kNoTerms);
  term_modes_.resize(static_cast<std::size_t>(entries_) * D_, 0);
  if (slot >= 0)
    slot_entry_[static_cast<std::size_t>(slot)] = formed;
  else
    cache_index_.emplace(key, formed);
  return {modes, cache_.data() + formed.offset, formed.id};
}

void FastSectionSteps::FormSmallRows(const SectionState& s, int d, int first) {
  const int modes = FormRows(ElapsedTime<Q>(s.StepTime, s.SwitchTime[first]), scratch_);
  const std::size_t stride = static_cast<std::size_t>(modes) * D_;
  small_offset_[d] = small_table_.size();
  small_stride_[d] = static_cast<int>(stride);
  for (int p = 1; p <= D_; ++p) {
    int used = 0;
    for (int k = 1; k <= modes; ++k) {
      const Extended source_sine = Sine(k, p);
      const Extended* c2 = scratch_.data() + static_cast<std::size_t>(k - 1) * D_;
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

template <int kD>
void FastSectionSteps::SmallSectionSums(const SectionState& s, int t, bool keep_partials) {
  double acc[kD] = {};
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
      if (x87::ErrorFlagged()) {
        small_ = false;
        return;
      }
    }
    const double* rows = small_table_.data() + small_offset_[d];
    const std::size_t stride = small_stride_[d];
    const int* modes = &small_modes_[static_cast<std::size_t>(d) * kD];
    for (int e = group.first; e < group.end; ++e) {
      const int p = s.SwitchPoint[e] - 1;
      AddRowsFixed<kD>(acc, rows + p * stride, modes[p], kD);
      if (keep_partials)
        for (int j = 0; j < kD; ++j)
          if (partial_slot_[j] >= 0)
            partial_[static_cast<std::size_t>(partial_slot_[j]) * events + (e - 1)] = acc[j];
    }
  }
  std::copy(acc, acc + kD, acc_.begin());
}

const double* FastSectionSteps::TermRows(const FactorRows& rows, int p) {
  if (rows.id < 0) return nullptr;
  std::size_t& offset = term_index_[static_cast<std::size_t>(rows.id) * D_ + (p - 1)];
  if (offset == kNoTerms) {
    const std::size_t size = static_cast<std::size_t>(rows.modes) * D_;
    if (terms_.size() + size > terms_.capacity()) return nullptr;
    offset = terms_.size();
    // Trailing modes whose terms are all zero doubles add nothing: left out.
    int used = 0;
    for (int k = 1; k <= rows.modes; ++k) {
      const Extended source_sine = Sine(k, p);
      const Extended* c2 = rows.rows + static_cast<std::size_t>(k - 1) * D_;
      bool nonzero = false;
      for (int j = 0; j < D_; ++j) {
        terms_.push_back(SwitchedTerm<Q>(source_sine, c2[j]));
        nonzero |= terms_.back() != 0.0;
      }
      if (nonzero) used = k;
    }
    terms_.resize(offset + static_cast<std::size_t>(used) * D_);
    term_modes_[static_cast<std::size_t>(rows.id) * D_ + (p - 1)] = used;
  }
  return terms_.data() + offset;
}

const double* FastSectionSteps::EventTerms(const FactorRows& rows, int p, int& modes) {
  if (rows.id < 0) return nullptr;
  const std::size_t index = static_cast<std::size_t>(rows.id) * D_ + (p - 1);
  const double* terms =
      term_index_[index] != kNoTerms ? terms_.data() + term_index_[index] : TermRows(rows, p);
  if (terms != nullptr) modes = term_modes_[index];
  return terms;
}

void FastSectionSteps::SumPoints(const SectionState& s, int j_begin, int j_end, bool keep_partials,
                                 std::vector<Extended>& scratch, double* acc, bool terms_found) {
  const int n = j_end - j_begin;
  std::fill(acc, acc + n, 0.0);
  const std::size_t events = s.SwitchCount;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    FactorRows rows = group_rows_[g];
    if (rows.rows == nullptr) {
      rows.modes = FormRows(ElapsedTime<Q>(s.StepTime, s.SwitchTime[groups_[g].first]), scratch);
      rows.rows = scratch.data();
    }
    for (int e = groups_[g].first; e < groups_[g].end; ++e) {
      if (rows.modes > 0) {
        int modes = 0;
        const double* terms = terms_found ? event_terms_[e] : EventTerms(rows, s.SwitchPoint[e], modes);
        if (terms_found) modes = event_modes_[e];
        if (terms != nullptr)
          AddRows(acc, terms + j_begin, modes, D_, n);
        else
          AddTerms(acc, rows.rows + j_begin, rows.modes, D_, &sine_[s.SwitchPoint[e] - 1], n);
      }
      if (keep_partials)
        for (int j = j_begin; j < j_end; ++j)
          if (partial_slot_[j] >= 0)
            partial_[static_cast<std::size_t>(partial_slot_[j]) * events + (e - 1)] = acc[j - j_begin];
    }
  }
}

bool FastSectionSteps::QuietSwitchedSums(const SectionState& s, int t, bool keep_partials) {
  const int events = s.SwitchCount;
  if (keep_partials) {
    partial_slot_.assign(D_, -1);
    int slots = 0;
    for (int j = 0; j < D_; ++j)
      if (reporting_[j + 1]) partial_slot_[j] = slots++;
    if (static_cast<std::size_t>(slots) * events > kMaxPartialEntries) return false;
    partial_.resize(static_cast<std::size_t>(slots) * events);
  }
  acc_.resize(D_);
  if (small_) {
    switch (D_) {
      case 1: SmallSectionSums<1>(s, t, keep_partials); break;
      case 2: SmallSectionSums<2>(s, t, keep_partials); break;
      case 3: SmallSectionSums<3>(s, t, keep_partials); break;
      case 4: SmallSectionSums<4>(s, t, keep_partials); break;
      case 5: SmallSectionSums<5>(s, t, keep_partials); break;
      case 6: SmallSectionSums<6>(s, t, keep_partials); break;
      case 7: SmallSectionSums<7>(s, t, keep_partials); break;
      default: SmallSectionSums<8>(s, t, keep_partials); break;
    }
    return !x87::ErrorFlagged();
  }
  // The rows of every group for this step. Without a wrap of StepTime the
  // elapsed time of a group recorded at step r is (t - r + 1) * S, which
  // takes the slot t - r + 1 (0 for S = 0, where every elapsed time is 0).
  group_rows_.resize(groups_.size());
  double work = 0;  // terms of the step, counted by rows
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    if (K_ < 1) {
      group_rows_[g] = {0, nullptr, -1};
      continue;
    }
    const int slot = !never_wraps_ ? -1 : S_ == 0 ? 0 : t - groups_[g].step + 1;
    const CacheEntry* known = slot >= 0 ? &slot_entry_[static_cast<std::size_t>(slot)] : nullptr;
    FactorRows& rows = group_rows_[g];
    if (known != nullptr && known->modes >= 0) {
      // Field by field: a whole-struct copy through the stack stalls here.
      rows.modes = known->modes;
      rows.rows = cache_.data() + known->offset;
      rows.id = known->id;
    } else {
      rows = CachedRows(slot, ElapsedTime<Q>(s.StepTime, s.SwitchTime[groups_[g].first]));
    }
    work += static_cast<double>(groups_[g].end - groups_[g].first) * rows.modes * D_;
  }
  // A heavy step shares its points out in chunks of kChunkPoints; each chunk
  // forms its own sums, in the same order, and notes its own flags.
  const int chunks = (D_ + kChunkPoints - 1) / kChunkPoints;
  if (point_work_ == nullptr || chunks < 2 || work < kMinSharedTerms) {
    SumPoints(s, 0, D_, keep_partials, scratch_, acc_.data(), false);
    return !x87::ErrorFlagged();
  }
  // The chunks only read: the term rows of every event are found (and
  // formed) here first.
  for (std::size_t g = 0; g < groups_.size(); ++g)
    for (int e = groups_[g].first; e < groups_[g].end; ++e)
      event_terms_[e] = EventTerms(group_rows_[g], s.SwitchPoint[e], event_modes_[e]);
  if (chunk_scratch_.size() < static_cast<std::size_t>(chunks)) chunk_scratch_.resize(chunks);
  std::atomic<bool> flagged{false};
  point_work_->Run(chunks, [&](int chunk) {
    const int begin = chunk * kChunkPoints;
    const int end = std::min(D_, begin + kChunkPoints);
    // The sums live in a buffer of the chunk's own while they are formed: the
    // neighbouring chunk's points may share a cache line of acc_.
    alignas(64) double sums[kChunkPoints];
    SumPoints(s, begin, end, keep_partials, chunk_scratch_[chunk], sums, true);
    std::copy(sums, sums + (end - begin), acc_.begin() + begin);
    if (x87::ErrorFlagged()) flagged.store(true, std::memory_order_relaxed);
  });
  return !flagged.load() && !x87::ErrorFlagged();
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
  x87::ClearFlags();
  s.SwitchCount = first_event - 1;
  RunSectionStep(s, run, t);
  x87::ClearFlags();
  NoteNewEvents(first_event, s.SwitchCount, t);
}

void FastSectionSteps::Step(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  const int first_event = s.SwitchCount + 1;
  if (D_ >= 1) {
    if (!QuietBaseField(s)) return ReplayStep(s, run, t, first_event);
    // What the mode loops of the phase leave behind.
    if (K_ >= 1) s.ModeIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(K_) + 1u);
    for (int j = 1; j <= D_; ++j) {
      s.BaseField[j] = acc_[j - 1];
      DetectSwitchOn(s, run, j, t);
      s.History(j, t) = s.BaseField[j];
    }
    NoteNewEvents(first_event, s.SwitchCount, t);
  }
  if (s.SwitchCount > 0) {
    bool any_reporting = false;
    for (int j = 1; j <= D_; ++j) {
      reporting_[j] = s.History(j, t) >= run.section.SetTemperature;
      any_reporting |= reporting_[j] != 0;
    }
    if (!QuietSwitchedSums(s, t, any_reporting)) return ReplayStep(s, run, t, first_event);
    CommitSwitchedSums(s, run, t);
  }
}

void FastSectionSteps::Run(SectionState& s, const SectionRun& run) {
  D_ = std::max(run.section.PointCount, 0);
  K_ = std::max(run.globals.ModeCount, 0);
  L_ = run.section.SegmentLength;
  point_work_ = run.point_work;
  x87::ClearFlags();
  if (D_ >= 1 && K_ >= 1 && !PrepareSectionFactors(s, run)) {
    // The literal evaluation faults within the first step (or the section is
    // too large for the factor tables): run it as written.
    x87::ClearFlags();
    RunSectionSteps(s, run);
    return;
  }
  x87::ClearFlags();
  S_ = run.globals.TimeStep;
  never_wraps_ = StepTimeNeverWraps(S_);
  groups_.clear();
  cache_index_.clear();
  slot_entry_.assign(kStepCount + 1, CacheEntry{});
  entries_ = 0;
  term_index_.clear();
  term_modes_.clear();
  terms_.clear();
  event_modes_.assign(kMaxPoints + 1, 0);
  terms_.reserve(kMaxTermEntries);
  event_terms_.assign(kMaxPoints + 1, nullptr);
  cache_.clear();
  cache_.reserve(kMaxCacheEntries);  // address space only until rows are formed
  reporting_.assign(D_ + 1, 0);
  // Small sections sum by the small table (see the header); the others by
  // term rows and factor rows, chosen per event.
  small_ = D_ >= 1 && D_ <= kSmallPoints && K_ >= 1 && S_ > 0 && never_wraps_ &&
           static_cast<std::size_t>(K_) <= kMaxSmallTableEntries / (std::size_t{kStepCount} * D_ * D_);
  small_table_.clear();
  if (small_) {
    const std::size_t small_entries = std::size_t{kStepCount} * K_ * D_ * D_;
    small_offset_.assign(kStepCount + 1, kNoTerms);
    small_stride_.assign(kStepCount + 1, 0);
    small_modes_.assign(static_cast<std::size_t>(kStepCount + 1) * D_, 0);
    small_table_.reserve(small_entries);
  }
  for (int t = 1; t <= kStepCount; ++t) {
    StopWhenCancelled(run.cancel);
    Step(s, run, t);
    AfterStep(s, run, t);
  }
}

}  // namespace furnace
