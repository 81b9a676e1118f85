#pragma once
// What the phases of one section need besides the section state.

#include <atomic>
#include <cstdint>

#include "engine/model/result_sink.h"
#include "engine/model/section_constants.h"
#include "engine/model/section_observer.h"
#include "engine/model/section_state.h"

namespace furnace {

class PointWork;

struct SectionRun {
  const GlobalConstants& globals;
  const SectionConstants& section;
  int number;  // N, 1..kSectionCount: the prefix of the section's lines
  ResultSink& results;
  char decimal_separator;
  // When it becomes true, the steps stop before the next step with
  // SectionCancelled (a stop requested by the user, or a section whose result
  // is no longer needed).
  const std::atomic<bool>* cancel = nullptr;
  // Sees the state after every completed step, when set.
  SectionObserver* observer = nullptr;
  // Idle threads of the run that the fast evaluation may give a share of a
  // heavy step's per-point work (engine/fast/point_work.h); none when null.
  PointWork* point_work = nullptr;
  // Set to each completed step t, when set: how far the section has come,
  // for a caller that shows the run's progress from another thread.
  std::atomic<int>* steps_done = nullptr;
};

// Thrown out of a section whose computation was cancelled; the run that
// computes the section records where (the last step completed, 0 before
// the first).
struct SectionCancelled {
  int section = 0;
  int step = 0;
};

// What both step loops do between two steps: stop when cancelled, and show
// the completed step t to the observer.
inline void AfterStep(const SectionState& state, const SectionRun& run, int t) {
  if (run.observer != nullptr) run.observer->StepCompleted(state, t);
  if (run.steps_done != nullptr) run.steps_done->store(t, std::memory_order_relaxed);
}

// Throws SectionCancelled once `cancel` (if any) has become true.
inline void StopWhenCancelled(const std::atomic<bool>* cancel) {
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw SectionCancelled{};
}

// (t - 1) * S as a 32-bit signed product that wraps, converted exactly.
inline double StepTimeOf(int t, std::int32_t S) {
  const std::uint32_t product = static_cast<std::uint32_t>(t - 1) * static_cast<std::uint32_t>(S);
  return static_cast<double>(static_cast<std::int32_t>(product));
}

// The mode loop: runs f(k) for k = ModeIndex = 1..K and leaves ModeIndex at
// K + 1 (wrapping like the 32-bit counter it is). With K < 1 it does nothing
// and ModeIndex keeps its value. When f raises, ModeIndex holds that mode.
template <class F>
void ForEachMode(SectionState& s, std::int32_t K, F&& f) {
  if (K < 1) return;
  s.ModeIndex = 1;
  for (;;) {
    f(s.ModeIndex);
    const bool last = s.ModeIndex == K;
    s.ModeIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.ModeIndex) + 1u);
    if (last) return;
  }
}

}  // namespace furnace
