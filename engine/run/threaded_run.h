#pragma once
// The run over the sections on several threads: the same lines, errors and
// ModeIndex as the run in order, sooner.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/model/section_constants.h"
#include "engine/numbers/run_error.h"
#include "engine/model/field_texts.h"
#include "engine/model/result_sink.h"
#include "engine/run/run_options.h"

namespace furnace {

struct SectionWorkspace;
class CacheBudget;
class FactorStore;
class WorkerPool;

// What a threaded run reports besides its error.
struct ThreadedRunFigures {
  // The most bytes of report lines held at once for sections not yet
  // appended (within options.line_budget, see HeldLines).
  std::size_t peak_held_bytes = 0;
};

// Runs the sections of one run (the globals already parsed) on `workers`
// threads besides the calling thread, appending to `results` from the calling
// thread only, in section order. `workspaces` must hold workers + 1 entries;
// entry 0 is the calling thread's and carries ModeIndex in and out; a null
// entry is made (drawing on `budget`, its tables from `store`) by its worker
// when it first claims a section, and kept for later runs. The threads are
// `pool`'s, kept for later runs too, or without one a pool's of the run's
// own, joined before it returns. Returns
// the error that ended the run, as the run in order would have ended; the
// lines appended before it stay. Never throws.
// Example: the default texts on 4 workers give the 184 lines of the run in
// order and leave ModeIndex 5.
std::optional<RunError> RunOnThreads(const GlobalConstants& globals, const FieldTexts& texts,
                                     ResultSink& results, const RunOptions& options, int workers,
                                     std::vector<std::unique_ptr<SectionWorkspace>>& workspaces,
                                     CacheBudget* budget, ThreadedRunFigures& figures,
                                     FactorStore* store = nullptr, WorkerPool* pool = nullptr) noexcept;

}  // namespace furnace
