#include "engine/run/section_computation.h"

#include <algorithm>
#include <exception>
#include <new>
#include <thread>

#include "engine/model/section_constants.h"
#include "engine/numbers/x87_operations.h"
#include "engine/run/constants_from_texts.h"
#include "engine/run/error_of_exception.h"
#include "engine/run/section_work.h"
#include "engine/run/threaded_run.h"
#include "engine/run/worker_pool.h"

namespace furnace {

SectionComputation::SectionComputation() : pool_(std::make_unique<WorkerPool>()) {
  workspaces_.push_back(std::make_unique<SectionWorkspace>(&cache_budget_, &factor_store_));
}
SectionComputation::~SectionComputation() = default;

StrategySteps SectionComputation::AllSteps() const {
  StrategySteps steps;
  for (const auto& w : workspaces_) steps += w->fast.Steps();
  return steps;
}

std::int32_t SectionComputation::ModeIndex() const { return workspaces_[0]->state.ModeIndex; }
void SectionComputation::SetModeIndex(std::int32_t mode_index) {
  workspaces_[0]->state.ModeIndex = mode_index;
}

std::optional<RunError> SectionComputation::RunAllSections(const FieldTexts& texts,
                                                           ResultSink& results,
                                                           const RunOptions& options) {
  x87::UseEngineSettings();
  x87::ClearFlags();
  peak_held_line_bytes_ = 0;
  const StrategySteps steps_before = AllSteps();
  std::optional<RunError> error;
  try {
    factor_store_.Clear();
    ResetSectionScalars(workspaces_[0]->state);
    int threads = options.threads > 0 ? options.threads
                                      : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, kSectionCount);
    const GlobalConstants globals = ParseGlobalConstants(texts, options.decimal_separator);
    if (options.engine == EngineKind::Literal || threads == 1) {
      RunInOrder(globals, texts, results, options);
    } else {
      // Up to `threads` workers; the calling thread commits, and computes a
      // section only when no worker has taken it yet. A worker makes its
      // workspace when it first computes a section: the run gets the
      // workspaces made before and room for the others, and every one made
      // is kept for later runs. (The room is taken before anything moves.)
      const std::size_t room = std::max(workspaces_.size(), static_cast<std::size_t>(threads) + 1);
      std::vector<std::unique_ptr<SectionWorkspace>> slots;
      slots.reserve(room);
      workspaces_.reserve(room);
      for (std::unique_ptr<SectionWorkspace>& w : workspaces_) slots.push_back(std::move(w));
      slots.resize(room);
      ThreadedRunFigures figures;
      error = RunOnThreads(globals, texts, results, options, threads, slots, &cache_budget_, figures, &factor_store_,
                           pool_.get());
      workspaces_.clear();
      for (std::unique_ptr<SectionWorkspace>& w : slots)
        if (w != nullptr) workspaces_.push_back(std::move(w));
      peak_held_line_bytes_ = figures.peak_held_bytes;
    }
  } catch (...) {
    error = ErrorOf(std::current_exception());
  }
  // Every thread is done: the room kept from the last run that this run's
  // geometries did not take goes now, not while sections compute.
  factor_store_.FreeKeptRoom();
  x87::ClearFlags();
  last_run_steps_ = AllSteps();
  for (int i = 0; i < kSumStrategies; ++i) last_run_steps_.steps[i] -= steps_before.steps[i];
  return error;
}

void SectionComputation::RunInOrder(const GlobalConstants& globals, const FieldTexts& texts,
                                    ResultSink& results, const RunOptions& options) {
  SectionWorkspace& w = *workspaces_[0];
  for (int n = 1; n <= kSectionCount; ++n) {
    if (options.observer != nullptr) options.observer->SectionStarted(n);
    const SectionConstants section = ParseSectionConstants(texts, n, options.decimal_separator);
    ComputeSection(w, SectionRunOf(globals, section, n, results, options, options.stop), options);
    if (EndsAfter(options, n)) return;
  }
}

}  // namespace furnace
