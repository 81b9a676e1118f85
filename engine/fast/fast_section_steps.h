#pragma once
// The 1000 steps of one section, evaluated fast: the same doubles, the same
// lines and the same errors as RunSectionSteps, bit for bit.
//
// How it stays identical:
// - The factors of a term depend on fewer indices than the term: the sines
//   only on (k, point), the exponential factor g of the base field only on
//   (k, step), the factor c of the switched sources only on (k, StepTime -
//   SwitchTime[e]). They are computed once, in 80 bits, by the same
//   instructions in the same grouping as the literal evaluation; every term is
//   then formed from them in the written order and rounded to double, and the
//   sums are formed in the order of the loops, each add in 80 bits and rounded
//   to double.
// - Without a wrap of StepTime and with S >= 0, StepTime - SwitchTime[e] is
//   (t - t_e + 1) * S exactly (t_e the step that recorded the event), so a
//   switched-source term depends only on (distance, event point, k, point) and
//   a per-section table of terms leaves a sequence of adds per point. A term
//   that is exactly zero is skipped: the sums start at +0 and can never become
//   -0, so adding a zero leaves them unchanged.
// - SeriesTerm is not kept: it is the literal evaluation's scratch for the
//   term being added, and nothing the run shows (lines, errors, History, the
//   fields, ModeIndex) reads it, so rebuilding the last term of every sum
//   would cost a term per point and show nothing.
// - The factors, tables and sums are formed quietly. Where any floating
//   condition was flagged in a step, that step is replayed with the literal
//   evaluation from the state it started from, so the first error, its message
//   and the lines before it are those of the literal run. The checked parts
//   that can raise (detection, reports, the combined history value) run in
//   the literal order after the quiet parts of the step were found clean.

#include <atomic>
#include <vector>

#include "engine/model/section_run.h"
#include "engine/numbers/x87.h"

namespace furnace {

class FastSectionSteps {
 public:
  // Runs all steps of the section set up in `state`. When run.cancel becomes
  // true the run stops at the next step with SectionCancelled; run.observer,
  // if any, sees every completed step.
  void Run(SectionState& state, const SectionRun& run);

 private:
  bool PrepareSectionFactors(const SectionState& s, const SectionRun& run);
  bool TermTableFits(const SectionRun& run) const;
  bool BuildTermTable(const SectionRun& run);
  void Step(SectionState& s, const SectionRun& run, int t);
  void ReplayStep(SectionState& s, const SectionRun& run, int t, int first_event);
  bool QuietBaseField(SectionState& s, const SectionRun& run);
  bool QuietSwitchedSums(const SectionState& s, int t, bool keep_partials);
  void CommitSwitchedSums(SectionState& s, const SectionRun& run, int t);
  Extended Sine(int k, int i) const { return sine_[static_cast<std::size_t>(k - 1) * D_ + (i - 1)]; }
  Extended SwitchedFactor(const SectionState& s, int t, int e, int k) const;

  int D_ = 0;
  int K_ = 0;
  // sine_[k][i]: sin(((k * pi) * PointPos[i]) / L), k = 1..K, i = 1..D.
  std::vector<Extended> sine_;
  // mode_[k]: ((k * -pi) * A) / L times ((k * pi) * A) / L.
  std::vector<Extended> mode_product_;
  Extended two_over_L_ = 0;
  // Base field of the step: p_[k][j] = s_j * g.
  std::vector<Extended> p_;
  std::vector<double> acc_;
  std::vector<double> base_;  // this step's base field, [j - 1]
  // Switched-source terms by distance: table_[d][p][r][j] for the r-th mode
  // row with a non-zero term, rows_[d][p] rows in mode order.
  bool use_table_ = false;
  std::vector<Extended> table_c_;  // c by distance, [d - 1][k - 1]
  std::vector<double> table_;
  std::vector<std::int32_t> rows_;
  // Without the table: c of the step for each recording step, [r][k], when
  // K * 1001 values fit; else c is formed per event and mode.
  bool cache_step_c_ = false;
  std::vector<Extended> step_c_;
  std::vector<int> event_step_;  // the step that recorded each event
  std::vector<char> reporting_;  // points whose base value reached T
  std::vector<double> partial_;  // [j][e]: SwitchField[j] after event e
};

}  // namespace furnace
