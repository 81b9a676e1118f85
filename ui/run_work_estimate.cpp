/*
 * Estimates how far a run has come and how long it will still take. The constructor fixes one
 * weight per section from the field texts, Share combines those weights with the live step
 * counters, and RemainingMs extrapolates from a share and the time spent so far.
 */
#include "ui/run_work_estimate.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/model/section_state.h"
#include "engine/numbers/number_text.h"
#include "engine/numbers/run_error.h"

namespace {

std::int32_t ParsedOrZero(const std::string& text) {
  try {
    return furnace::ParseIntegerText(text);
  } catch (const furnace::RunFailure&) {
    return 0;
  }
}

}  // namespace

RunWorkEstimate::RunWorkEstimate(const furnace::FieldTexts& texts) {
  // Held as double, so the product below cannot overflow an integer when K is large.
  const double K = std::max(ParsedOrZero(texts.GlobalText(furnace::GlobalField::ModeCount)), 0);
  for (int n = 1; n <= furnace::kSectionCount; ++n) {
    const double D = std::clamp(
        ParsedOrZero(texts.SectionText(n, furnace::SectionField::PointCount)), 0, furnace::kMaxPoints);
    // With K = 9 and D = 4 a step weighs 1 + 9 * 4 * 5 = 181; with K or D at 0 it weighs 1, so
    // every section still counts.
    weight_[n - 1] = 1.0 + K * D * (D + 1.0);
  }
}

double RunWorkEstimate::Share(const furnace::RunProgress& progress, int last_section) const {
  double done = 0.0;
  double total = 0.0;
  for (int i = 0; i < std::clamp(last_section, 0, furnace::kSectionCount); ++i) {
    total += weight_[i];
    // A relaxed load is enough: each counter is read on its own and the result is just an
    // estimate.
    const int steps = std::clamp(progress.steps_done[i].load(std::memory_order_relaxed), 0,
                                 furnace::kStepCount);
    done += weight_[i] * steps / furnace::kStepCount;
  }
  return total > 0.0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
}

std::optional<qint64> RemainingMs(double share, qint64 elapsed_ms) {
  // The lower bound on the share also keeps the division below away from zero. A share of 0.25
  // after 10000 ms gives 10000 * 0.75 / 0.25 = 30000 ms.
  if (share < 0.01 || elapsed_ms < 1000) return std::nullopt;
  return static_cast<qint64>(static_cast<double>(elapsed_ms) * (1.0 - share) / share);
}
