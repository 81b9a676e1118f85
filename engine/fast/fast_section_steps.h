#pragma once
// The 1000 steps of one section, evaluated fast: the same doubles, the same
// lines and the same errors as RunSectionSteps, bit for bit.
//
// This is the dispatcher: it runs the steps, chooses for each a strategy of
// forming its switched sums (SumStrategy, in Choose, with each strategy's
// precondition beside it) and commits what they formed. The strategies and
// why each gives the literal bits stand with their code: the shared factors
// and caches in section_factors.h, the one loop over the events' terms in
// event_term_sums.h, then small_table.h (with its lanes by steps,
// step_lanes.h), step_rows.h (step rows and shared blocks) and
// carried_sums.h; the table of them is in engine/fast/README.md.
//
// What every strategy shares:
// - The events of a step are grouped by the step that recorded them (they
//   are contiguous and share SwitchTime, so the elapsed time); every sum is
//   formed over the groups and their events in order (SumEventTerms).
// - The factors and sums are formed quietly. Where any floating condition
//   was flagged in a step, that step is replayed with the literal evaluation
//   from the state it started from, so the first error, its message and the
//   lines before it are those of the literal run. The checked parts that can
//   raise (detection, reports, the combined history value) run here, in the
//   literal order, after the quiet parts of the step were found clean.
// - A point that reports in a step keeps its sums after each event
//   (PartialSums, 8 x (reporting points) x SwitchCount bytes, at most
//   kMaxPartialEntries; beyond, the step is evaluated literally).
// - SeriesTerm is not kept: it is the literal evaluation's scratch for the
//   term being added, and nothing the run shows (lines, errors, History, the
//   fields, ModeIndex) reads it, so rebuilding the last term of every sum
//   would cost a term per point and show nothing.
//
// Memory, per section evaluation (one per thread of the run): the factors
// of SectionFactors, the small table, the carried sums and the partial
// sums, each described in its header; the c2 cache and the term rows are
// held once per geometry by the computation's FactorStore. The optional
// caches are charged to the computation's CacheBudget (CacheAccount),
// shared by all its threads, so together they stay within it whatever the
// number of threads.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/fast/cache_budget.h"
#include "engine/fast/carried_sums.h"
#include "engine/fast/event_term_sums.h"
#include "engine/fast/partial_sums.h"
#include "engine/fast/section_factors.h"
#include "engine/fast/small_table.h"
#include "engine/fast/step_rows.h"
#include "engine/fast/sum_strategy.h"
#include "engine/model/section_run.h"

namespace furnace {

class FastSectionSteps {
 public:
  static constexpr std::size_t kMaxFactorEntries = SectionFactors::kMaxFactorEntries;
  static constexpr std::size_t kMaxCacheEntries = SectionFactors::kMaxCacheEntries;
  static constexpr std::size_t kMaxTermEntries = SectionFactors::kMaxTermEntries;
  static constexpr std::size_t kMaxPartialEntries = PartialSums::kMaxEntries;
  static constexpr int kBlockPoints = SectionFactors::kBlockPoints;
  static constexpr double kMinSharedTerms = StepRows::kMinSharedTerms;
  static constexpr double kMinSharedBaseTerms = StepRows::kMinSharedBaseTerms;
  // With fewer blocks, the shared blocks with their term rows measured as
  // fast or faster (scripts/bench --heavy: "one section with D = 16", "D =
  // 16 in every section").
  static constexpr int kMinCarriedBlocks = CarriedSums::kMinCarriedBlocks;
  static constexpr int kSmallPoints = SmallTable::kSmallPoints;
  // Whether a section of `point_count` points may hand work to the helper
  // threads of its run (shared blocks, carried sums): only one of two blocks
  // of points or more does.
  static bool MaySharePoints(int point_count) { return point_count > kBlockPoints; }
  static constexpr std::size_t kMaxSmallTableEntries = SmallTable::kMaxSmallTableEntries;

  // The optional caches take their bytes from `budget`, shared with other
  // evaluations, when one is given; without one only their caps apply. The
  // c2 cache and the term rows are those of `store` for each section's
  // geometry, shared with the other evaluations that use it, when one is
  // given; else this object's own.
  explicit FastSectionSteps(CacheBudget* budget = nullptr, FactorStore* store = nullptr)
      : factors_(budget, store), carried_(factors_) {}
  // The widest adds that may sum term rows where the processor allows:
  // eight points at a time (the default), four, or the x87 only (the same
  // sums either way, see engine/fast/wide_adds.h).
  void AllowLaneAdds(LaneAdds widest) { widest_lanes_ = widest; }
  // The adds that summed term rows in the last Run on the section's thread
  // (a helper checks its own state and may take narrower ones).
  LaneAdds Lanes() const { return lanes_; }
  // The widest lanes by steps the small table may sum by where the processor
  // allows (engine/fast/step_lanes.h): eight steps at a time (the default),
  // four, or none (X87; also where AllowLaneAdds allows narrower adds).
  void AllowStepLanes(LaneAdds widest) { widest_step_lanes_ = widest; }
  // The lanes by steps the last Run's small table started with (X87: none),
  // and the steps whose sums they formed.
  LaneAdds StepLanes() const { return small_.StepLanes(); }
  long long StepsByLanes() const { return small_.LaneSteps(); }
  // At most `entries` partial sums are kept for the points that report in a
  // step (kMaxPartialEntries unless set); a step that needs more is
  // evaluated literally.
  void LimitPartialSums(std::size_t entries) { partials_.Limit(entries); }
  // Each c2 cache grows to at most `entries` values (kMaxCacheEntries unless
  // set) beyond the room it starts with; the rows of elapsed times met once
  // it is full are formed at each use.
  void LimitCacheEntries(std::size_t entries) { factors_.LimitCacheEntries(entries); }
  // Carried sums start at step `step` at the earliest (1 unless set), for
  // sections of `min_blocks` blocks or more, where the section allows them.
  void CarrySumsFrom(int step, int min_blocks = kMinCarriedBlocks) {
    carried_from_ = step;
    carried_min_blocks_ = std::max(min_blocks, 2);
  }
  // Which strategies Run may take (engine/fast/sum_strategy.h): every one
  // where its precondition holds unless set.
  void ChooseStrategies(StrategyChoice choice) { choice_ = choice; }
  // The steps whose sums each strategy formed, over every Run of this
  // object: a step replayed literally counts as Literal (and as the way
  // that flagged), a section evaluated literally as a whole counts its
  // steps once it is complete, and a step without events counts nowhere.
  const StrategySteps& Steps() const { return steps_; }
  // For tests: an invalid operation is raised where the carried sums of
  // step `base_step` have their base sums formed, and where groups are
  // added to the sums of `switched_step`, as a fault there would raise it
  // (0: nowhere); see PlantedConditions.
  void PlantConditions(int base_step, int switched_step) { carried_.Plant({base_step, switched_step}); }
  // For tests: an invalid operation is raised where the c2 rows of an
  // elapsed time of `rows_distance` steps are formed, and where term rows
  // of `terms_distance` steps are (0: nowhere).
  void PlantRowsCondition(int rows_distance, int terms_distance = 0) {
    factors_.PlantRowsCondition(rows_distance, terms_distance);
  }
  // For tests: see SectionFactors::PlantHeldRows.
  void PlantHeldRows(int distance) { factors_.PlantHeldRows(distance); }
  // The steps of the last Run that were evaluated literally after a flagged
  // condition or for want of room, and those whose carried sums were formed
  // again step by step after a flagged condition.
  int StepsReplayed() const { return replayed_; }
  int StepsSummedAgain() const { return summed_again_; }
  FastSectionSteps(const FastSectionSteps&) = delete;
  FastSectionSteps& operator=(const FastSectionSteps&) = delete;

  // Runs all steps of the section set up in `state`. When run.cancel becomes
  // true the run stops at the next step with SectionCancelled; run.observer,
  // if any, sees every completed step.
  void Run(SectionState& state, const SectionRun& run);

 private:
  // The one place where the strategies are chosen: at the start of a
  // section (Literal, SmallTable or StepRows), before step t once events
  // were noted (CarriedSums from t on, or not), and for step t's switched
  // sums or base field of `work` terms (SharedBlocks or not).
  enum class ChoicePoint { Section, BeforeStep, SwitchedSums, BaseField };
  SumStrategy Choose(ChoicePoint at, int t, double work) const;

  void Step(SectionState& s, const SectionRun& run, int t);
  // Step t while the carried sums run (Step for them).
  void CarriedStep(SectionState& s, const SectionRun& run, int t);
  void ReplayStep(SectionState& s, const SectionRun& run, int t, int first_event);
  bool QuietBaseField(const SectionState& s);
  // The switched sums of step t by step rows, shared blocks or the small
  // table into acc_; false where a condition was flagged or there was no
  // room.
  bool QuietSwitchedSums(const SectionState& s, int t, bool keep_partials);
  // The base field of step t from acc_ into the state, with detection and
  // the History value; then which points report (reporting_), and whether
  // any does.
  void CommitBaseField(SectionState& s, const SectionRun& run, int t);
  bool NoteReportingPoints(const SectionState& s, const SectionRun& run, int t);
  void CommitSwitchedSums(SectionState& s, const SectionRun& run, int t);
  void NoteNewEvents(int first, int last, int t);
  // acc_ with room for whole blocks (the lane adds carry the lanes
  // past the last point).
  double* WholeBlocks();

  SectionFactors factors_;
  SmallTable small_;
  StepRows rows_;
  CarriedSums carried_;
  PartialSums partials_;
  PointWork* point_work_ = nullptr;
  LaneAdds widest_lanes_ = LaneAdds::EightLanes;
  LaneAdds widest_step_lanes_ = LaneAdds::EightLanes;
  LaneAdds lanes_ = LaneAdds::X87;  // UsableLaneAdds(widest_lanes_) as the run started
  int carried_from_ = 1;
  int carried_min_blocks_ = kMinCarriedBlocks;
  StrategyChoice choice_;
  StrategySteps steps_;
  int replayed_ = 0, summed_again_ = 0;
  int D_ = 0;
  std::vector<EventGroup> groups_;
  std::vector<double> acc_;      // this step's sums, [j - 1]
  std::vector<char> reporting_;  // points whose value reached T
};

}  // namespace furnace
