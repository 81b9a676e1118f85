#pragma once
// What a caller sets for a run of the section computation (RunOptions) and
// what it can watch while the run lasts (RunObserver, RunProgress).

#include <array>
#include <atomic>
#include <cstddef>

#include "engine/fast/sum_strategy.h"
#include "engine/fast/wide_adds.h"
#include "engine/model/field_texts.h"

namespace furnace {

class SectionObserver;

// What a caller can see of a run while it lasts. Called on the thread that
// called RunAllSections, in the order of the sections.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The lines of section n (1..42) are the ones being appended now: every
  // line of sections 1..n-1 has been appended.
  virtual void SectionStarted(int section) = 0;
};

// How far each section of a run has come: the last completed step of
// section n (1..42) in steps_done[n - 1], 0 before its first, written by
// whichever thread computes it as it goes (a section computed again after a
// lack of memory starts again from 1). The caller zeroes it before a run and
// may read it from any thread while the run lasts.
struct RunProgress {
  std::array<std::atomic<int>, kSectionCount> steps_done{};
  void Clear() {
    for (std::atomic<int>& steps : steps_done) steps.store(0, std::memory_order_relaxed);
  }
};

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
  // the calling thread. With N >= 2, N workers compute the sections ahead
  // while the calling thread appends their lines in order (and computes a
  // section itself when no worker has taken it yet); the lines, the error
  // and ModeIndex are those of one thread.
  int threads = 0;
  // When set and it becomes true, the run ends before the next step of the
  // section whose lines are being appended, with a RunError whose `stopped`
  // is true. The lines appended before stay. ModeIndex is then what the run
  // would leave had it ended there: K + 1 when any step of a section with
  // points and modes ran, else its value at the start of the run. With
  // several threads the request is seen before each section's lines begin
  // and within about 20 ms while they come.
  const std::atomic<bool>* stop = nullptr;
  // Sees which section is being appended, when set.
  RunObserver* observer = nullptr;
  // Receives every section's completed steps, when set.
  RunProgress* progress = nullptr;
  // When `section_observer` is set, it sees every completed step of section
  // `observed_section` (1..42), on the thread that computes it; with
  // `end_after_observed_section` the run then ends normally after that
  // section, without computing the later ones. A section that a worker could
  // not finish for lack of memory is computed again, and shown again from
  // step 1.
  int observed_section = 0;
  SectionObserver* section_observer = nullptr;
  bool end_after_observed_section = false;
  // With several threads, the bytes of report lines (text and one length
  // each) that the sections computed ahead of the one being appended may
  // hold together, with the one being appended; a section
  // that reaches it waits until its lines are the ones being appended. The
  // lines and the error do not depend on it.
  std::size_t line_budget = std::size_t{64} << 20;
  // Which ways of summing the fast engine may take (every one where it
  // applies, unless set; engine/fast/sum_strategy.h). The results are the
  // same whichever it takes.
  StrategyChoice strategies = StrategyChoice::Automatic();
  // The widest lanes by steps the small table may sum by (eight steps at a
  // time unless set; X87: none); the results are the same either way.
  LaneAdds step_lanes = LaneAdds::EightLanes;
};

}  // namespace furnace
