#pragma once
// How much of a run's work is done, from the steps each section has
// completed, weighed by what a step of that section costs.

#include <array>
#include <optional>

#include <QtGlobal>

#include "engine/model/field_texts.h"
#include "engine/run/section_computation.h"

class RunWorkEstimate {
 public:
  // Weighs every section by its texts D and K as the run will parse them:
  // a step of a section with D points and K modes costs about K * D for its
  // base field and K * D per switched-on source, of which there are up to D,
  // so K * D * (D + 1), plus 1 for the step itself. A text that does not
  // parse weighs as D = 0 (the run ends there anyway).
  explicit RunWorkEstimate(const furnace::FieldTexts& texts);

  // The share of the work of sections 1..last_section done, 0..1 (the
  // whole run by default).
  double Share(const furnace::RunProgress& progress, int last_section = furnace::kSectionCount) const;

 private:
  std::array<double, furnace::kSectionCount> weight_{};
};

// The time still to come, in milliseconds, once a share of `share` took
// `elapsed_ms`; none while too little is done to say (less than 1 % or
// less than a second).
std::optional<qint64> RemainingMs(double share, qint64 elapsed_ms);
