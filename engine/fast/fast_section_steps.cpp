#include "engine/fast/fast_section_steps.h"

#include "engine/fast/point_work.h"
#include "engine/fast/wide_adds.h"
#include "engine/model/base_field_phase.h"
#include "engine/model/section_steps.h"
#include "engine/model/switched_source_phase.h"

namespace furnace {

// The preconditions, each also allowed by choice_:
// - Literal: forced, or chosen by Run for a section whose first step faults
//   or whose factors exceed kMaxFactorEntries values (and by every step that
//   flagged or found no room, in ReplayStep).
// - SmallTable: SmallTable::Fits (small_table.h); its bytes are charged when
//   it starts. Its lanes by steps (step_lanes.h) where StepLanes::Entries
//   fits too and the processor has the lanes AllowLaneAdds and
//   AllowStepLanes allow (UsableLaneAdds), chosen as it starts.
// - CarriedSums: not a small table, from step carried_from_ on, for
//   carried_min_blocks_ blocks or more (two when forced), and
//   CarriedSums::Fits (carried_sums.h).
// - SharedBlocks: StepRows::SharedBlocksFit (step_rows.h); by itself only
//   for kMinSharedTerms terms in the switched sums, kMinSharedBaseTerms in
//   the base field.
// - StepRows: always; the way every other falls back to.
SumStrategy FastSectionSteps::Choose(ChoicePoint at, int t, double work) const {
  switch (at) {
    case ChoicePoint::Section:
      if (!choice_.automatic && choice_.forced == SumStrategy::Literal) return SumStrategy::Literal;
      return choice_.Allows(SumStrategy::SmallTable) && SmallTable::Fits(factors_) ? SumStrategy::SmallTable
                                                                                    : SumStrategy::StepRows;
    case ChoicePoint::BeforeStep:
      if (choice_.Allows(SumStrategy::CarriedSums) && !small_.Active() && t >= carried_from_ &&
          CarriedSums::Fits(factors_, point_work_, choice_.automatic ? carried_min_blocks_ : 2))
        return SumStrategy::CarriedSums;
      return small_.Active() ? SumStrategy::SmallTable : SumStrategy::StepRows;
    case ChoicePoint::SwitchedSums:
      if (small_.Active()) return SumStrategy::SmallTable;
      return choice_.Allows(SumStrategy::SharedBlocks) &&
                     StepRows::SharedBlocksFit(factors_, point_work_, choice_.automatic, work, kMinSharedTerms)
                 ? SumStrategy::SharedBlocks
                 : SumStrategy::StepRows;
    case ChoicePoint::BaseField:
      return choice_.Allows(SumStrategy::SharedBlocks) &&
                     StepRows::SharedBlocksFit(factors_, point_work_, choice_.automatic, work, kMinSharedBaseTerms)
                 ? SumStrategy::SharedBlocks
                 : SumStrategy::StepRows;
  }
  return SumStrategy::StepRows;
}

double* FastSectionSteps::WholeBlocks() {
  acc_.resize(static_cast<std::size_t>(factors_.BlockCount()) * kBlockPoints);
  return acc_.data();
}

bool FastSectionSteps::QuietBaseField(const SectionState& s) {
  const int modes = factors_.FormBaseFactors(s.StepTime);
  acc_.resize(D_);
  const double work = static_cast<double>(D_) * D_ * modes;
  if (Choose(ChoicePoint::BaseField, s.CurrentStep, work) != SumStrategy::SharedBlocks) {
    factors_.BaseSums(factors_.BaseFactorsOfStep(), D_, modes, D_, acc_.data());
    return !x87::ErrorFlagged();
  }
  return rows_.SharedBaseSums(factors_, *point_work_, acc_.data());
}

bool FastSectionSteps::QuietSwitchedSums(const SectionState& s, int t, bool keep_partials) {
  if (keep_partials && !partials_.Prepare(reporting_, D_, s.SwitchCount)) return false;
  double* acc = WholeBlocks();
  if (small_.Active()) {
    ++steps_[SumStrategy::SmallTable];
    return small_.Sum(factors_, s, t, groups_, keep_partials, partials_, lanes_, acc) && !x87::ErrorFlagged();
  }
  const double work = rows_.PrepareGroups(factors_, s, t, groups_);
  // A heavy step shares its blocks of points out.
  const SumStrategy strategy = Choose(ChoicePoint::SwitchedSums, t, work);
  ++steps_[strategy];
  if (strategy != SumStrategy::SharedBlocks) {
    rows_.Sum(factors_, s, groups_, keep_partials, partials_, lanes_, acc);
    return !x87::ErrorFlagged();
  }
  return rows_.SumShared(factors_, s, groups_, keep_partials, partials_, lanes_, *point_work_, acc);
}

void FastSectionSteps::CommitSwitchedSums(SectionState& s, const SectionRun& run, int t) {
  const int events = s.SwitchCount;
  for (int j = 1; j <= D_; ++j) {
    s.ReportSource = 0.0;
    s.ReportTime = 0.0;
    if (reporting_[j]) {
      const double* partial = partials_.RowOf(j - 1);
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
  small_.ForgetBlock();
  x87::ClearFlags();
  // The step's base field may have noted its events already; the literal
  // step records them again.
  while (!groups_.empty() && groups_.back().first >= first_event) groups_.pop_back();
  s.SwitchCount = first_event - 1;
  RunSectionStep(s, run, t);
  x87::ClearFlags();
  NoteNewEvents(first_event, s.SwitchCount, t);
  // The literal step formed this step's sums; later steps carry the group.
  if (carried_.Active()) carried_.PostNewGroups(s, groups_, t + 1);
}

void FastSectionSteps::Step(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  const int first_event = s.SwitchCount + 1;
  if (D_ >= 1) {
    if (!QuietBaseField(s)) return ReplayStep(s, run, t, first_event);
    CommitBaseField(s, run, t);
    NoteNewEvents(first_event, s.SwitchCount, t);
  }
  if (s.SwitchCount > 0) {
    const bool any_reporting = NoteReportingPoints(s, run, t);
    if (!QuietSwitchedSums(s, t, any_reporting)) return ReplayStep(s, run, t, first_event);
    CommitSwitchedSums(s, run, t);
  }
}

void FastSectionSteps::CarriedStep(SectionState& s, const SectionRun& run, int t) {
  s.CurrentStep = t;
  s.StepTime = StepTimeOf(t, run.globals.TimeStep);
  const int first_event = s.SwitchCount + 1;
  carried_.EnterStep(t);
  // The base sums, and the switched sums of the groups before this step.
  if (!carried_.WaitForStep(t)) return ReplayStep(s, run, t, first_event);
  carried_.BaseSums(t, WholeBlocks());
  CommitBaseField(s, run, t);
  NoteNewEvents(first_event, s.SwitchCount, t);
  carried_.PostNewGroups(s, groups_, t);
  if (s.SwitchCount > 0) {
    const bool any_reporting = NoteReportingPoints(s, run, t);
    if (!carried_.WaitForStep(t)) return ReplayStep(s, run, t, first_event);
    // A flag marks every step its pair added to since it was last taken:
    // such a step has its sums formed again by step rows or shared blocks,
    // which tell whether it raises anything itself.
    const bool again = carried_.Flagged(t);
    summed_again_ += again;
    bool sums;
    if (again) {
      sums = QuietSwitchedSums(s, t, any_reporting);
    } else {
      ++steps_[SumStrategy::CarriedSums];
      sums = (!any_reporting || partials_.Prepare(reporting_, D_, s.SwitchCount)) &&
             carried_.StepSums(s, t, groups_, any_reporting, partials_, WholeBlocks());
    }
    if (!sums) return ReplayStep(s, run, t, first_event);
    CommitSwitchedSums(s, run, t);
  }
}

void FastSectionSteps::CommitBaseField(SectionState& s, const SectionRun& run, int t) {
  // What the mode loops of the phase leave behind.
  if (factors_.K() >= 1) s.ModeIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(factors_.K()) + 1u);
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

void FastSectionSteps::Run(SectionState& s, const SectionRun& run) {
  point_work_ = run.point_work;
  lanes_ = UsableLaneAdds(widest_lanes_);
  replayed_ = 0;
  summed_again_ = 0;
  carried_.Reset();
  x87::ClearFlags();
  const bool literal = !choice_.automatic && choice_.forced == SumStrategy::Literal;
  if (literal || !factors_.Prepare(s, run)) {
    // The literal evaluation faults within the first step (or the section is
    // too large for the factor tables, or the literal one was asked for):
    // run it as written. Its steps count once it is complete.
    x87::ClearFlags();
    RunSectionSteps(s, run);
    steps_[SumStrategy::Literal] += kStepCount;
    return;
  }
  x87::ClearFlags();
  D_ = factors_.D();
  groups_.clear();
  factors_.Reset();
  // The shared tables are let go when the section ends, however it ends.
  struct Release {
    SectionFactors& factors;
    ~Release() { factors.Release(); }
  } release{factors_};
  reporting_.assign(D_ + 1, 0);
  // Small sections sum by the small table; the others by term rows and
  // factor rows, chosen per event.
  small_.Stop();
  if (Choose(ChoicePoint::Section, 0, 0) == SumStrategy::SmallTable)
    small_.Start(factors_, UsableLaneAdds(std::min(widest_lanes_, widest_step_lanes_)));
  // The factors of the table's bound are formed quietly for distances the
  // run may never reach: what they flag is not the literal run's.
  x87::ClearFlags();
  for (int t = 1; t <= kStepCount; ++t) {
    // Once events were noted, the steps may go on by carried sums.
    if (s.SwitchCount > 0 && Choose(ChoicePoint::BeforeStep, t, 0) == SumStrategy::CarriedSums &&
        carried_.Start(s, t, groups_, lanes_))
      return carried_.Run(*point_work_, t, [&](int step) {
        StopWhenCancelled(run.cancel);
        CarriedStep(s, run, step);
        AfterStep(s, run, step);
      });
    StopWhenCancelled(run.cancel);
    Step(s, run, t);
    AfterStep(s, run, t);
  }
}

}  // namespace furnace
