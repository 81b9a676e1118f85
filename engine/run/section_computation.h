#pragma once
// The section computation: the compute command's entry into the model.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/run/field_texts.h"
#include "engine/run/result_sink.h"
#include "engine/numbers/run_error.h"

namespace furnace {

struct GlobalConstants;
struct SectionWorkspace;

// The two evaluations of the model. Both give the same lines and the same
// errors, bit for bit; the literal one evaluates every term afresh as
// written and is the reference for the fast one.
enum class EngineKind { Literal, Fast };

struct RunOptions {
  // The decimal separator of parsing and formatting (the user's regional
  // decimal symbol; the user interface supplies it).
  char decimal_separator = '.';
  EngineKind engine = EngineKind::Fast;
  // Threads of the fast engine: 0 uses every core, 1 computes everything on
  // the calling thread.
  int threads = 0;
};

// The message of a sink that refuses a line.
inline constexpr const char* kUnableToInsertLine = "Unable to insert a line";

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

 private:
  void RunInOrder(const GlobalConstants& globals, const FieldTexts& texts, ResultSink& results,
                  const RunOptions& options);
  std::optional<RunError> RunOnThreads(const GlobalConstants& globals, const FieldTexts& texts,
                                       ResultSink& results, const RunOptions& options,
                                       int threads);

  // One per thread; the first is the one the sections run on in order.
  std::vector<std::unique_ptr<SectionWorkspace>> workspaces_;
};

}  // namespace furnace
