#pragma once
// The ways the fast evaluation forms a step's sums, by name: what a run may
// force and what it counts. Each gives the literal evaluation's bits; when
// each is taken, what it costs and why its sums are the same is in
// engine/fast/README.md and beside its code.

#include <array>
#include <cstdint>

namespace furnace {

enum class SumStrategy : std::uint8_t {
  // The literal evaluation, step by step: a step whose quiet sums flagged a
  // condition or found no room, or a whole section the factor tables cannot
  // hold (or whose first step faults).
  Literal,
  // A table of terms by (distance, event point), for small sections.
  SmallTable,
  // The term rows or factor rows of every event, on the section's thread.
  StepRows,
  // Those rows by blocks of points, shared out to the run's idle threads.
  SharedBlocks,
  // The sums of every later step formed ahead by the idle threads, group of
  // events after group, while the section's thread goes on step by step.
  CarriedSums,
};

inline constexpr int kSumStrategies = 5;
inline constexpr SumStrategy kAllSumStrategies[kSumStrategies] = {
    SumStrategy::Literal, SumStrategy::SmallTable, SumStrategy::StepRows, SumStrategy::SharedBlocks,
    SumStrategy::CarriedSums};

inline constexpr const char* NameOf(SumStrategy strategy) {
  switch (strategy) {
    case SumStrategy::Literal: return "literal";
    case SumStrategy::SmallTable: return "small table";
    case SumStrategy::StepRows: return "step rows";
    case SumStrategy::SharedBlocks: return "shared blocks";
    case SumStrategy::CarriedSums: return "carried sums";
  }
  return "?";  // coverage: every strategy is named above GCOVR_EXCL_LINE
}

// How many steps each strategy formed the switched sums of (a step without
// events counts nowhere), by SumStrategy.
struct StrategySteps {
  std::array<long long, kSumStrategies> steps{};
  long long& operator[](SumStrategy s) { return steps[static_cast<int>(s)]; }
  long long operator[](SumStrategy s) const { return steps[static_cast<int>(s)]; }
  StrategySteps& operator+=(const StrategySteps& other) {
    for (int i = 0; i < kSumStrategies; ++i) steps[i] += other.steps[i];
    return *this;
  }
};

// Which strategies a run may take: every one where its precondition holds
// (Automatic), or only `forced` there and the step rows elsewhere (for tests
// and measurements; the results are the same either way). A forced Literal
// evaluates every section literally.
struct StrategyChoice {
  bool automatic = true;
  SumStrategy forced = SumStrategy::StepRows;
  static StrategyChoice Automatic() { return {}; }
  static StrategyChoice Only(SumStrategy s) { return {false, s}; }
  // Whether `s` may be taken where its precondition holds.
  bool Allows(SumStrategy s) const { return automatic || forced == s; }
};

}  // namespace furnace
