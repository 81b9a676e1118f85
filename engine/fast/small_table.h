#pragma once
// The small table: the switched sums of a small section from a table of
// terms by (distance in steps, event point).
//
// Precondition (Fits): D <= kSmallPoints and a mode, a positive time step
// that never wraps StepTime (so a group's elapsed time is its distance in
// steps times S), and a whole table of at most kMaxSmallTableEntries
// doubles, charged to the budget once for the geometry when its first
// section starts. The table holds D^2 terms for each mode kept at each distance
// (SectionFactors::KeptModeRowsBound): 8 x 1000 K D^2 bytes where no mode
// is negligible (2 MB at K = 4, D = 8), far less where the decay cuts them,
// so that a section of 8 points with hundreds of modes fits. The default
// furnace is all of these.
//
// The rows are the geometry's (SmallRows, small_rows.h), formed once for
// every section and thread of the run that has that geometry; a section
// keeps only which distances it met.
//
// Why its bits are the literal ones: each distance's rows are formed the
// first time an event group of any section of the geometry reaches it (the
// elapsed time of a distance is the same in each), the terms of every source point as
// the term rows form them (SectionFactors); the event loop is written for
// the fixed D, so that an event costs one index and its adds: the D point
// sums interleave, with no per-event lookup of a cache entry. The terms,
// their order and the sums are those of the term rows; only the bookkeeping
// is lighter, which at D <= 8 and K = 4 (32 adds an event) is what the time
// goes to. Its rows also hold the terms of source points that have no event
// at that distance, which the literal evaluation never forms; where forming
// them flags a condition, the step is replayed and the section goes on by
// step rows, which form only the terms of the events met.
//
// Lanes by steps (step_lanes.h): where the processor has the lanes and the
// section's lanes fit, the table also keeps its terms by distance, and the
// steps take their sums from blocks of later steps formed side by side; the
// event loop here (the per-event path) forms the steps the lanes do not: a
// step with reporting points, a step whose pass was doubtful, every step of
// a section without lanes.

#include <cstddef>
#include <vector>

#include "engine/fast/cache_array.h"
#include "engine/fast/event_term_sums.h"
#include "engine/fast/partial_sums.h"
#include "engine/fast/section_factors.h"
#include "engine/fast/small_rows.h"
#include "engine/fast/step_lanes.h"

namespace furnace {

class SmallTable {
 public:
  static constexpr int kSmallPoints = 8;
  static constexpr std::size_t kMaxSmallTableEntries = std::size_t{1} << 19;
  static constexpr int kFormLaterReach = 32;

  static bool Fits(const SectionFactors& factors) { return Entries(factors) > 0; }
  // Readies an empty table for the section of `factors` (which must fit),
  // its bytes charged, with lanes by steps on `step_lanes` (X87: none)
  // where they fit too; not Active() when the budget has no room for it.
  void Start(SectionFactors& factors, LaneAdds step_lanes);
  // Whether the section's sums are formed here: from Start until a row
  // flagged a condition (then step rows go on).
  bool Active() const { return active_; }
  // Not active, no lanes, no steps counted: for a section that may not
  // take the table.
  void Stop() {
    active_ = false;
    lanes_.Stop();
    step_lanes_ = LaneAdds::X87;
    lane_steps_ = 0;
  }
  // A replayed step: the lanes' block is dropped.
  void ForgetBlock() { lanes_.Forget(); }
  // The lanes by steps this section started with (X87: none), and the steps
  // whose sums they formed since.
  LaneAdds StepLanes() const { return step_lanes_; }
  long long LaneSteps() const { return lane_steps_; }
  // The switched sums of step t of `groups` into acc[0..D) (room for
  // kSmallPoints), with the partial sums of the reporting points when
  // `keep_partials`; a flagged condition is left flagged. False, with the
  // table stopped, where a row flagged or found no room: the step is to be
  // replayed.
  bool Sum(const SectionFactors& factors, const SectionState& s, int t, const std::vector<EventGroup>& groups,
           bool keep_partials, PartialSums& partials, LaneAdds lanes, double* acc);

 private:
  // The doubles the table of the section of `factors` may need, 0 where it
  // does not fit.
  static std::size_t Entries(const SectionFactors& factors);
  // The rows of distance d (in steps) met by this section for `group` (the
  // elapsed time of its events d steps on): formed into the geometry's rows (and
  // lanes) by this thread when no other has; while another forms them, this
  // thread forms later distances (FormLater) and looks again. Their
  // condition is raised where they flagged one. False where they found no
  // room or a condition was flagged before they were formed (not kept then).
  bool Meet(const SectionFactors& factors, const SectionState& s, const EventGroup& group, int d);
  // Forms the claimed rows of distance d into `entry` and publishes them.
  bool FormRows(const SectionFactors& factors, Extended elapsed, int d, SmallRowsEntry& entry);
  // Claims and forms the rows of the first distance after d, up to
  // kFormLaterReach after it and within the steps `group` reaches, that no
  // thread has claimed; false where there is none. Called with no condition
  // flagged; a condition those rows flag is kept with them, and cleared
  // here, since this step does not use them. The sections of one geometry
  // run at about the same pace: without this, every one of them would wait
  // at each distance for the one ahead, which would form them all.
  bool FormLater(const SectionFactors& factors, const SectionState& s, const EventGroup& group, int d);
  // Meets the rows of every distance the lanes' block starting at step
  // `block` reaches that this section has not met yet, then forms the rows
  // of one later distance nobody has claimed (FormLater); false where a row
  // flagged or found no room. The sections of a geometry reach each block
  // together: the rows the next blocks read are formed by one section each
  // a block ahead, not by one while the others wait for it.
  bool FormAhead(const SectionFactors& factors, const SectionState& s, int block,
                 const std::vector<EventGroup>& groups);
  template <int kD, class Adds>
  bool SumFor(const SectionFactors& factors, const SectionState& s, int t, const std::vector<EventGroup>& groups,
              Adds adds, double* out);

  bool active_ = false;
  // The geometry's rows (FactorTables::SmallRowsFor), and those of each
  // distance this section met (null: not met yet).
  SmallRows* rows_ = nullptr;
  const double* rows_base_ = nullptr;
  std::vector<const SmallRowsEntry*> met_;
  RowScratch scratch_;
  std::vector<ReportRow> reports_;
  furnace::StepLanes lanes_;
  LaneAdds step_lanes_ = LaneAdds::X87;
  long long lane_steps_ = 0;
  int formed_ahead_ = 0;  // every distance up to it is met
};

}  // namespace furnace
