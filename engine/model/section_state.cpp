/*
 * Sizes the 1-based arrays once and readies the history, one flat buffer of consecutive rows.
 */
#include "engine/model/section_state.h"

#include <algorithm>

namespace furnace {

SectionState::SectionState()
    : BaseField(kMaxPoints + 1),
      SwitchField(kMaxPoints + 1),
      PointPos(kMaxPoints + 1),
      SourcePos(kMaxPoints + 1),
      TargetProfile(kMaxPoints + 1),
      SwitchTime(kMaxPoints + 1),
      SwitchPoint(kMaxPoints + 1) {}

void SectionState::ClearHistory(int rows) {
  rows = std::clamp(rows, 0, kMaxPoints);
  const std::size_t size = static_cast<std::size_t>(rows) * (kStepCount + 1);
  // Three rows need 3 * 1001 = 3003 entries. A smaller section keeps the larger buffer, whose
  // later rows stay stale.
  if (history_.size() < size) history_.resize(size);
  std::fill(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(size), 0.0);
}

}  // namespace furnace
