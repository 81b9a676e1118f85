#pragma once
// One section of a run computed again, to look at: its history and events,
// and how the run went up to it.

#include <atomic>
#include <cstdint>
#include <optional>

#include "engine/model/section_history.h"
#include "engine/numbers/run_error.h"
#include "engine/model/field_texts.h"
#include "engine/run/section_computation.h"

namespace furnace {

struct SectionRecording {
  int section = 0;  // N, 1..kSectionCount
  // True when the run set section N up and started its steps (its texts
  // parsed and every earlier section computed without an error).
  bool reached = false;
  // The error that ended the recomputed run at or before section N, if any.
  // When `reached` is false it belongs to the global texts (error_section 0)
  // or to an earlier section; when true, section N stopped with it after
  // history.StepsCompleted() steps.
  std::optional<RunError> error;
  int error_section = 0;
  // T zad of section N and the time step S as the run parsed them, when it
  // reached the section.
  std::optional<double> set_temperature;
  std::optional<std::int32_t> time_step;
  // The completed steps of section N (no points and no steps when it was
  // not reached).
  SectionHistory history;
};

// Runs RunAllSections over `texts` again, as the run that read them did, and
// records section `section` (1..kSectionCount): sections 1..N-1 are computed
// (their lines discarded) so that errors and the mode counter are as in that
// run; the run ends after section N. `mode_index_at_start` is the mode
// counter when that run started (it matters only when K <= 0). The decimal
// separator, engine and threads come from `options`; its observers see the
// recomputed run too (`observer` its sections, `section_observer` the steps
// of section N), and `progress` its steps. When `stop` becomes true the run
// ends at its next step with a stopped error (`options.stop` is not used).
// Never throws except std::bad_alloc; a section number outside
// 1..kSectionCount gives a recording with `reached` false and no error.
// Example: the default texts with ',' and section 1 give reached == true, no
// error, 1000 steps of 5 points and the events behind section 1's lines.
SectionRecording RecordSection(const FieldTexts& texts, int section,
                               std::int32_t mode_index_at_start, RunOptions options,
                               const std::atomic<bool>* stop = nullptr);

}  // namespace furnace
