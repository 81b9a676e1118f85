/*
 * Bundles what one section needs into a SectionRun, then sets up the workspace's state and steps
 * it with the chosen engine. The run in order and the threaded run both go through here, so errors
 * and cancels are located the same way.
 */
#include "engine/run/section_work.h"

#include "engine/model/section_setup.h"
#include "engine/model/section_steps.h"

namespace furnace {

SectionRun SectionRunOf(const GlobalConstants& globals, const SectionConstants& section, int n,
                        ResultSink& lines, const RunOptions& options,
                        const std::atomic<bool>* cancel, PointWork* point_work) {
  SectionObserver* observer =
      options.observed_section == n ? options.section_observer : nullptr;
  // Sections count from 1 and the array from 0, so n must lie in 1..kSectionCount: section 42
  // writes steps_done[41].
  std::atomic<int>* steps_done =
      options.progress != nullptr ? &options.progress->steps_done[n - 1] : nullptr;
  return SectionRun{globals,  section,    n,         lines, options.decimal_separator,
                    cancel,   observer,   point_work, steps_done};
}

void ComputeSection(SectionWorkspace& w, const SectionRun& run, const RunOptions& options) {
  // Where an error or a stop met the section: the step it was in.
  w.state.CurrentStep = 0;
  try {
    SetUpSection(w.state, run.section);
    if (options.engine == EngineKind::Literal) {
      RunSectionSteps(w.state, run);
    } else {
      // The workspace is kept between runs whose options may differ, so both choices are set
      // before every fast section.
      w.fast.ChooseStrategies(options.strategies);
      w.fast.AllowStepLanes(options.step_lanes);
      w.fast.Run(w.state, run);
    }
  } catch (RunFailure& failure) {
    // Caught by reference, so the bare throw passes on this same object with its location.
    failure.Locate(run.number, w.state.CurrentStep);
    throw;
  } catch (SectionCancelled& cancelled) {
    // Cancelled before step CurrentStep + 1 began.
    cancelled.section = run.number;
    cancelled.step = w.state.CurrentStep;
    throw;
  }
  // Skipped when a section throws; RunAllSections and ThreadedRun::Compute therefore also reset
  // before computing.
  ResetSectionScalars(w.state);
}

void ResetSectionScalars(SectionState& s) {
  s.SwitchCount = 0;
  s.RampStartFraction = 0.0;
  s.RampEndFraction = 0.0;
}

bool EndsAfter(const RunOptions& options, int n) {
  // Without a section observer the end flag has no effect and the run goes on.
  return options.end_after_observed_section && options.section_observer != nullptr &&
         options.observed_section == n;
}

}  // namespace furnace
