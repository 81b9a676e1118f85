/*
 * Copies a section's values out of the state after each step, using the sizes of its own vectors
 * to tell which step comes next and which events are new.
 */
#include "engine/model/section_history.h"

#include <algorithm>

#include "engine/model/section_state.h"

namespace furnace {

SectionHistory::SectionHistory(int point_count)
    : point_count_(std::clamp(point_count, 0, kMaxPoints)) {}

void SectionHistory::StepCompleted(const SectionState& state, int t) {
  if (t != StepsCompleted() + 1) return;
  if (t == 1)
    positions_.assign(state.PointPos.begin() + 1, state.PointPos.begin() + 1 + point_count_);
  // Point order within step order is what Value() indexes: with 3 points, point 2 of step 2 is
  // entry 4.
  for (int j = 1; j <= point_count_; ++j) values_.push_back(state.History(j, t));
  step_times_.push_back(state.StepTime);
  // The state holds at most kMaxPoints events; the run ends before more.
  const int recorded = std::min<std::int32_t>(state.SwitchCount, kMaxPoints);
  // With 2 events held and 5 recorded, this adds 3 to 5.
  for (int e = static_cast<int>(events_.size()) + 1; e <= recorded; ++e)
    events_.push_back(SwitchEvent{t, state.SwitchPoint[e], state.SwitchTime[e]});
}

}  // namespace furnace
