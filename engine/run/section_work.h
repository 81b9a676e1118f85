#pragma once
// One section's computation as the run does it, on whichever thread: what the
// section gets from the run, and the set-up, steps and reset around it.

#include <atomic>

#include "engine/fast/fast_section_steps.h"
#include "engine/model/section_constants.h"
#include "engine/model/section_run.h"
#include "engine/model/section_state.h"
#include "engine/model/result_sink.h"
#include "engine/run/run_options.h"

namespace furnace {

// The state and the fast evaluation's tables of one thread; kept for the life
// of the computation so that nothing is allocated again per run. The tables'
// caches draw on `budget`, and the c2 cache and term rows come from `store`,
// both shared by every workspace of the computation.
struct SectionWorkspace {
  explicit SectionWorkspace(CacheBudget* budget = nullptr, FactorStore* store = nullptr) : fast(budget, store) {}
  SectionState state;
  FastSectionSteps fast;
};

// What section n's computation gets from the run: the one place that builds
// a SectionRun, for the run in order and for every thread alike. `cancel`
// ends the section before its next step (SectionCancelled); the section's
// observer is the options' one when n is the observed section; `point_work`
// (none for the run in order) lends the run's idle threads to its heavy steps.
SectionRun SectionRunOf(const GlobalConstants& globals, const SectionConstants& section, int n,
                        ResultSink& lines, const RunOptions& options,
                        const std::atomic<bool>* cancel, PointWork* point_work = nullptr);

// Sets the section up, runs its 1000 steps with the options' engine (and
// strategies) and clears the
// scalars the next section must start from (SwitchCount, both ramp
// fractions). Raises what the model raises: RunFailure and SectionCancelled
// (both located: the section and the step that raised, or the last step
// completed before a cancel; step 0 for the set-up), and whatever the sink
// or the observer throw; the state then holds what was stored before.
void ComputeSection(SectionWorkspace& workspace, const SectionRun& run, const RunOptions& options);

// SwitchCount and both ramp fractions to 0: what every section starts from.
void ResetSectionScalars(SectionState& state);

// True when the options end the run after section n (its steps observed).
bool EndsAfter(const RunOptions& options, int n);

}  // namespace furnace
