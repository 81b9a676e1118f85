#include "engine/fast/fast_section_steps.h"

#include <algorithm>
#include <cstddef>

#include "engine/model/base_field_phase.h"
#include "engine/model/model_formulas.h"
#include "engine/model/section_steps.h"
#include "engine/model/switched_source_phase.h"

namespace furnace {
namespace {

// Largest term table kept per section (doubles), and the largest sine table
// and partial-sum buffer; beyond them the section takes a slower exact path.
constexpr std::size_t kTableBudget = std::size_t{2} << 20;
constexpr std::size_t kFactorBudget = std::size_t{4} << 20;
constexpr std::size_t kPartialBudget = std::size_t{16} << 20;

// The distances StepTime - SwitchTime[e] can take, in steps.
constexpr int kDistances = kStepCount - 1;

using Q = detail::QuietInstructions;

// The exact 80-bit add of a double to a double sum, rounded to double: what
// the literal evaluation does for every term (x87 fadd, then the store).
inline double AddRounded(double sum, double term) { return AddTerm<Q>(sum, term); }

// acc[j] += row[r * D + j] for every row r, in row order; the points are
// independent sums and interleave.
template <int kD>
void AddRowsFixed(double* acc, const double* row, int rows) {
  for (int r = 0; r < rows; ++r, row += kD)
    for (int j = 0; j < kD; ++j) acc[j] = AddRounded(acc[j], row[j]);
}

void AddRows(double* acc, const double* row, int rows, int D) {
  switch (D) {
    case 1: return AddRowsFixed<1>(acc, row, rows);
    case 2: return AddRowsFixed<2>(acc, row, rows);
    case 3: return AddRowsFixed<3>(acc, row, rows);
    case 4: return AddRowsFixed<4>(acc, row, rows);
    case 5: return AddRowsFixed<5>(acc, row, rows);
    case 6: return AddRowsFixed<6>(acc, row, rows);
    case 7: return AddRowsFixed<7>(acc, row, rows);
    case 8: return AddRowsFixed<8>(acc, row, rows);
    default:
      for (int r = 0; r < rows; ++r, row += D)
        for (int j = 0; j < D; ++j) acc[j] = AddRounded(acc[j], row[j]);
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
  const double L = run.section.SegmentLength;
  if (static_cast<std::size_t>(K_) * D_ > kFactorBudget) return false;
  sine_.resize(static_cast<std::size_t>(K_) * D_);
  mode_product_.resize(K_ + 1);
  p_.resize(static_cast<std::size_t>(K_) * D_);
  for (int mode = 1; mode <= K_; ++mode) {
    const Extended k = mode;
    mode_product_[mode] = ModeDecay<Q>(k, A, L);
    for (int i = 1; i <= D_; ++i)
      sine_[static_cast<std::size_t>(mode - 1) * D_ + (i - 1)] = ModeSine<Q>(k, s.PointPos[i], L);
  }
  two_over_L_ = TwoOverL<Q>(L);
  // Every one of these operations is one the first step evaluates too, so a
  // flag here means the literal evaluation faults in step 1.
  return !x87::ErrorFlagged();
}

bool FastSectionSteps::TermTableFits(const SectionRun& run) const {
  return run.globals.TimeStep >= 0 && StepTimeNeverWraps(run.globals.TimeStep) &&
         static_cast<std::size_t>(kDistances) * K_ * D_ * D_ <= kTableBudget;
}

bool FastSectionSteps::BuildTermTable(const SectionRun& run) {
  const std::size_t D = D_;
  const std::size_t cell_size = static_cast<std::size_t>(K_) * D;
  table_.resize(kDistances * D * cell_size);
  rows_.assign(kDistances * D, 0);
  table_c_.resize(static_cast<std::size_t>(kDistances) * K_);
  std::vector<Extended> c(K_ + 1);
  for (int d = 1; d <= kDistances; ++d) {
    // StepTime - SwitchTime[e] for an event d - 1 steps old: exact.
    const Extended difference = static_cast<Extended>(d) * run.globals.TimeStep;
    for (int k = 1; k <= K_; ++k) {
      c[k] = furnace::SwitchedFactor<Q>(mode_product_[k], difference, two_over_L_);
      table_c_[static_cast<std::size_t>(d - 1) * K_ + (k - 1)] = c[k];
    }
    for (int p = 1; p <= D_; ++p) {
      const std::size_t cell = static_cast<std::size_t>(d - 1) * D + (p - 1);
      double* row = &table_[cell * cell_size];
      int rows = 0;
      for (int k = 1; k <= K_; ++k) {
        const Extended source_sine = Sine(k, p);
        bool nonzero = false;
        for (int j = 1; j <= D_; ++j) {
          row[j - 1] = SwitchedTerm<Q>(source_sine, SwitchedPointFactor<Q>(Sine(k, j), c[k]));
          nonzero |= row[j - 1] != 0.0;
        }
        if (nonzero) {
          row += D;
          ++rows;
        }
      }
      rows_[cell] = rows;
    }
  }
  return !x87::ErrorFlagged();
}

bool FastSectionSteps::QuietBaseField(SectionState& s, const SectionRun& run) {
  const double L = run.section.SegmentLength;
  const std::size_t D = D_;
  for (int k = 1; k <= K_; ++k) {
    const Extended g = BaseGrowth<Q>(mode_product_[k], s.StepTime);
    for (int j = 1; j <= D_; ++j) p_[(k - 1) * D + (j - 1)] = BasePointFactor<Q>(Sine(k, j), g);
  }
  acc_.assign(D, 0.0);
  double* acc = acc_.data();
  for (int i = 1; i <= D_; ++i) {
    for (int k = 1; k <= K_; ++k) {
      const Extended s_i = Sine(k, i);
      const Extended* p = &p_[(k - 1) * D];
      for (std::size_t j = 0; j < D; ++j) {
        acc[j] = AddRounded(acc[j], BaseTerm<Q>(s_i, p[j], L));
      }
    }
  }
  base_.assign(acc_.begin(), acc_.end());
  return !x87::ErrorFlagged();
}

bool FastSectionSteps::QuietSwitchedSums(const SectionState& s, int t, bool keep_partials) {
  const std::size_t D = D_;
  const int events = s.SwitchCount;
  if (keep_partials) {
    if (D * static_cast<std::size_t>(events) > kPartialBudget) return false;
    partial_.resize(D * events);
  }
  acc_.assign(D, 0.0);
  double* acc = acc_.data();
  if (use_table_) {
    const std::size_t cell_size = static_cast<std::size_t>(K_) * D;
    for (int e = 1; e <= events; ++e) {
      const std::size_t cell = static_cast<std::size_t>(t - event_step_[e]) * D + (s.SwitchPoint[e] - 1);
      AddRows(acc, &table_[cell * cell_size], rows_[cell], D_);
      if (keep_partials)
        for (std::size_t j = 0; j < D; ++j) partial_[j * events + (e - 1)] = acc[j];
    }
  } else if (K_ >= 1) {
    // c of this step, once per recording step (the events of one step share
    // their SwitchTime) when that cache fits, else once per event and mode.
    if (cache_step_c_) step_c_.resize(static_cast<std::size_t>(K_) * (kStepCount + 1));
    int computed_for = 0;
    for (int e = 1; e <= events; ++e) {
      const int r = event_step_[e];
      if (cache_step_c_ && r != computed_for) {
        Extended* c = &step_c_[static_cast<std::size_t>(K_) * r];
        const Extended difference = ElapsedTime<Q>(s.StepTime, s.SwitchTime[e]);
        for (int k = 1; k <= K_; ++k)
          c[k - 1] = furnace::SwitchedFactor<Q>(mode_product_[k], difference, two_over_L_);
        computed_for = r;
      }
      const int p = s.SwitchPoint[e];
      for (int k = 1; k <= K_; ++k) {
        const Extended c = SwitchedFactor(s, t, e, k);
        const Extended source_sine = Sine(k, p);
        for (int j = 1; j <= D_; ++j) {
          const double term = SwitchedTerm<Q>(source_sine, SwitchedPointFactor<Q>(Sine(k, j), c));
          acc[j - 1] = AddRounded(acc[j - 1], term);
        }
      }
      if (keep_partials)
        for (std::size_t j = 0; j < D; ++j) partial_[j * events + (e - 1)] = acc[j];
    }
  } else if (keep_partials) {
    // Without modes every partial sum is the +0 it starts from.
    std::fill(partial_.begin(), partial_.end(), 0.0);
  }
  return !x87::ErrorFlagged();
}

Extended FastSectionSteps::SwitchedFactor(const SectionState& s, int t, int e, int k) const {
  if (use_table_) return table_c_[static_cast<std::size_t>(t - event_step_[e]) * K_ + (k - 1)];
  if (cache_step_c_) return step_c_[static_cast<std::size_t>(K_) * event_step_[e] + (k - 1)];
  const Extended difference = ElapsedTime<Q>(s.StepTime, s.SwitchTime[e]);
  return furnace::SwitchedFactor<Q>(mode_product_[k], difference, two_over_L_);
}

void FastSectionSteps::CommitSwitchedSums(SectionState& s, const SectionRun& run, int t) {
  const int events = s.SwitchCount;
  for (int j = 1; j <= D_; ++j) {
    s.ReportSource = 0.0;
    s.ReportTime = 0.0;
    if (reporting_[j]) {
      for (int e = 1; e <= events; ++e) {
        s.SwitchField[j] = partial_[static_cast<std::size_t>(j - 1) * events + (e - 1)];
        ReportSwitchOn(s, run, j, e);
      }
    }
    s.SwitchField[j] = acc_[j - 1];
    s.History(j, t) = AddTerm<detail::CheckedInstructions>(s.BaseField[j], s.SwitchField[j]);
  }
}

void FastSectionSteps::ReplayStep(SectionState& s, const SectionRun& run, int t, int first_event) {
  x87::ClearFlags();
  s.SwitchCount = first_event - 1;
  RunSectionStep(s, run, t);
  for (int e = first_event; e <= s.SwitchCount; ++e) event_step_[e] = t;
  x87::ClearFlags();
}

void FastSectionSteps::Step(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  const int first_event = s.SwitchCount + 1;
  if (D_ >= 1) {
    if (!QuietBaseField(s, run)) return ReplayStep(s, run, t, first_event);
    // What the mode loops of the phase leave behind.
    if (K_ >= 1) s.ModeIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(K_) + 1u);
    for (int j = 1; j <= D_; ++j) {
      s.BaseField[j] = base_[j - 1];
      DetectSwitchOn(s, run, j, t);
      s.History(j, t) = s.BaseField[j];
    }
    for (int e = first_event; e <= s.SwitchCount; ++e) event_step_[e] = t;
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
  x87::ClearFlags();
  if (D_ >= 1 && K_ >= 1 && !PrepareSectionFactors(s, run)) {
    // The literal evaluation faults within the first step (or the section is
    // too large for the factor tables): run it as written.
    x87::ClearFlags();
    RunSectionSteps(s, run);
    return;
  }
  use_table_ = D_ >= 1 && K_ >= 1 && TermTableFits(run) && BuildTermTable(run);
  cache_step_c_ = static_cast<std::size_t>(K_) * (kStepCount + 1) <= kFactorBudget;
  x87::ClearFlags();
  event_step_.resize(kMaxPoints + 1);
  reporting_.assign(D_ + 1, 0);
  for (int t = 1; t <= kStepCount; ++t) {
    StopWhenCancelled(run.cancel);
    Step(s, run, t);
    AfterStep(s, run, t);
  }
}

}  // namespace furnace
