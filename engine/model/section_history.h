#pragma once
// What one section's steps leave behind, step by step: the final value of
// every heating point after each completed step, the step's time, and the
// switch-on events in the order they were recorded. Filled as a
// SectionObserver while the section is computed; the values are copies of
// what the model stores, bit for bit.

#include <cstdint>
#include <vector>

#include "engine/model/section_observer.h"

namespace furnace {

// One recorded switch-on event.
struct SwitchEvent {
  int step = 0;            // the step t (2..kStepCount) in which it was recorded
  int point = 0;           // SwitchPoint: the heating point, 1..D
  double switch_time = 0;  // SwitchTime: the time of step t - 1
};

class SectionHistory : public SectionObserver {
 public:
  // Records a section of `point_count` heating points (D); a D of 0 or less
  // records the step times only. D is clamped to kMaxPoints, the most a
  // section can hold.
  SectionHistory() = default;
  explicit SectionHistory(int point_count);

  // Copies History(j, t) for j = 1..D, StepTime, PointPos (at step 1) and the events recorded since
  // the last completed step. Steps must come in order 1, 2, ...; a step out
  // of order is ignored (a recorder sees one section once).
  void StepCompleted(const SectionState& state, int t) override;

  int PointCount() const { return point_count_; }
  // Steps completed so far: kStepCount for a section that ran to its end,
  // fewer for one that stopped with an error (the failing step is not
  // recorded: some of its points may hold only part of their value).
  int StepsCompleted() const { return static_cast<int>(step_times_.size()); }
  // The value of point j (1..D) at the end of step t (1..StepsCompleted()).
  // Example: for section 1 of the default texts, Value(1, 1) is the first
  // History entry of point 1, close to 0.5.
  double Value(int j, int t) const {
    return values_[static_cast<std::size_t>(t - 1) * static_cast<std::size_t>(point_count_) +
                   static_cast<std::size_t>(j - 1)];
  }
  // StepTime of step t (1..StepsCompleted()): (t - 1) * S as the model wraps it.
  double StepTime(int t) const { return step_times_[static_cast<std::size_t>(t - 1)]; }
  // PointPos[j] (1..D) of the section, once a step has completed (0 before).
  double Position(int j) const {
    return positions_.empty() ? 0.0 : positions_[static_cast<std::size_t>(j - 1)];
  }
  // The events of the completed steps, in the order of recording.
  const std::vector<SwitchEvent>& Events() const { return events_; }

 private:
  int point_count_ = 0;
  std::vector<double> values_;  // step-major: D values per completed step
  std::vector<double> step_times_;
  std::vector<double> positions_;
  std::vector<SwitchEvent> events_;
};

}  // namespace furnace
