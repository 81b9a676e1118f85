#pragma once
// The section computation: the compute command's entry into the model.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/fast/cache_budget.h"
#include "engine/fast/factor_store.h"
#include "engine/model/field_texts.h"
#include "engine/model/result_sink.h"
#include "engine/numbers/run_error.h"
#include "engine/run/run_options.h"

namespace furnace {

struct GlobalConstants;
struct SectionWorkspace;
class WorkerPool;

// Owns the section state for the life of the program. Not thread-safe: one
// run at a time.
class SectionComputation {
 public:
  SectionComputation();
  ~SectionComputation();
  SectionComputation(const SectionComputation&) = delete;
  SectionComputation& operator=(const SectionComputation&) = delete;

  // Parses the global texts A, K, S, then for each section N = 1..42 its D, L
  // and T texts, sets the section up and runs its 1000 steps, appending the
  // report lines to `results` as they are formed. Returns the error that
  // ended the run, if any; the lines appended before it stay.
  std::optional<RunError> RunAllSections(const FieldTexts& texts, ResultSink& results,
                                         const RunOptions& options);

  // The shared mode counter; it survives from run to run (0 at the start).
  std::int32_t ModeIndex() const;
  // Starts the next run from this mode counter, as a session whose earlier
  // runs left it (used to compute a past run again).
  void SetModeIndex(std::int32_t mode_index);

  // The most bytes of report lines the last run held at once for sections
  // not yet appended: 0 for a run on one thread, at most
  // options.line_budget otherwise (a single line longer than a quarter of
  // the budget can pass alone).
  std::size_t PeakHeldLineBytes() const { return peak_held_line_bytes_; }

  // The steps of the last run whose sums each strategy of the fast engine
  // formed, over all its threads (FastSectionSteps::Steps).
  const StrategySteps& LastRunSteps() const { return last_run_steps_; }

 private:
  void RunInOrder(const GlobalConstants& globals, const FieldTexts& texts, ResultSink& results,
                  const RunOptions& options);

  // What the fast evaluations of every thread may spend on caches together,
  // so that their memory does not grow with the number of threads; declared
  // before the workspaces, which give their bytes back when destroyed.
  CacheBudget cache_budget_;
  // The c2 rows and term rows of each geometry, one set for all threads;
  // declared before the workspaces, which hold tables of it while they
  // compute.
  FactorStore factor_store_{&cache_budget_};
  // One per thread that has computed a section (made as they are needed);
  // the first is the calling thread's, whose state carries ModeIndex from
  // run to run. No entry is null (outside a run).
  std::vector<std::unique_ptr<SectionWorkspace>> workspaces_;
  std::size_t peak_held_line_bytes_ = 0;
  StrategySteps last_run_steps_;
  StrategySteps AllSteps() const;
  // The threads of the threaded runs, kept from run to run (idle between
  // them); declared last, so that they end first.
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace furnace
