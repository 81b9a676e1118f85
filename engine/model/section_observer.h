#pragma once
// A look at one section's computation while it runs: the values the model
// stores, step by step. Used to draw a section's temperatures; the run works
// the same with or without it.

namespace furnace {

struct SectionState;

class SectionObserver {
 public:
  virtual ~SectionObserver() = default;
  // Step t (1..kStepCount) is complete: state.History(j, t) holds the final
  // value of every point j = 1..D for that step, and the events recorded so
  // far are SwitchTime / SwitchPoint [1..SwitchCount]. Called on the thread
  // that computes the section, after the step's lines were handed on.
  virtual void StepCompleted(const SectionState& state, int t) = 0;
};

}  // namespace furnace
