#pragma once
// Carried sums: the base and switched sums of every later step formed
// ahead by the run's idle threads, group of events after group, while the
// section's thread goes on step by step.
//
// Precondition (Fits): a mode; elapsed times by whole steps (S > 0, no
// wrap); enough blocks of points (kMinCarriedBlocks, two when forced); idle
// threads that have come to help; the c2 rows of every distance within the
// c2 cache, so that no step has its rows formed afresh. The dispatcher adds:
// not a small table, and from step CarrySumsFrom on. The bytes of the sums
// (2 x 8 x 8 x (blocks of points) x 1001 bytes) are charged to the budget
// on the carried sums' account; their terms are the section's term rows
// (SectionFactors::TermRows), shared with the step rows and with every
// section of the geometry.
//
// Why its bits are the literal ones: the base sums depend only on the step,
// and a step's switched sums are the sum over the events in their order, the
// events of earlier steps first; adding each new group to the sums of every
// later step is the same sequence of adds. The terms come from the term
// rows of (distance, event point), formed whole by the first thread that
// needs them; where there are none (no room, or another thread is forming
// them) the factor rows give the same terms. Trailing modes the term rows
// leave out have only zero terms, which add nothing. A point that reports has its sum formed again event by event
// for its partial sums. Conditions: one flagged while a step's base sums or
// the c2 rows of its groups are formed has that step evaluated literally
// (those rows are not formed again); one flagged while a pair adds groups
// marks the steps it added to, whose sums are then formed again by step rows
// or shared blocks, which tell whether the step itself raises anything.
//
// Thread protocol: the section's thread posts each new group of events as
// soon as its step recorded it (its c2 rows formed first). The work is cut
// into pairs of a block of points and a tile of kTileSteps steps; helpers
// take pairs from the current tile on, form the pair's base sums once, then
// add every group posted since, in order (a pair taken after several groups
// were posted adds them all in one go). A step waits only for the pairs of
// its own tile, working on them itself meanwhile.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/fast/event_term_sums.h"
#include "engine/fast/partial_sums.h"
#include "engine/fast/section_factors.h"

namespace furnace {

class PointWork;

// For tests: conditions raised where the carried sums of step `base_step`
// have their base sums formed, and where groups are added to the sums of
// `switched_step`, as a fault there would raise them (0: nowhere). Looked
// at once per pair of a block and a tile, outside the loops over steps and
// events.
struct PlantedConditions {
  int base_step = 0, switched_step = 0;
  bool InBase(int first, int last) const { return base_step >= first && base_step <= last; }
  bool InAdds(int first, int last) const { return switched_step >= first && switched_step <= last; }
};

class CarriedSums {
 public:
  static constexpr int kMinCarriedBlocks = 3;
  static constexpr int kTileSteps = 32;

  explicit CarriedSums(SectionFactors& factors) : factors_(factors) {}
  CarriedSums(const CarriedSums&) = delete;
  CarriedSums& operator=(const CarriedSums&) = delete;

  static bool Fits(const SectionFactors& factors, const PointWork* work, int min_blocks);
  void Plant(PlantedConditions planted) { planted_ = planted; }

  // Starts the carried sums at step t: their bytes taken (false when the
  // budget refuses), the groups noted so far posted from step t.
  bool Start(const SectionState& s, int t, const std::vector<EventGroup>& groups, LaneAdds lanes);
  // Whether they run (from Start until Run returns).
  bool Active() const { return active_; }
  // Forgets a run that ended by an exception (a cancel or a failure).
  void Reset() { active_ = false; }
  // Runs step(t) for t = t0..kStepCount on this thread while the helpers of
  // `work` take pairs; what step() threw is thrown again.
  void Run(PointWork& work, int t0, const std::function<void(int)>& step);
  // Step t begins: the helpers take pairs from its tile on.
  void EnterStep(int t);
  // Waits until step t's sums have every group posted so far (working on
  // them meanwhile); false when the step is to be evaluated literally.
  bool WaitForStep(int t);
  // The base sums of step t into acc (room for whole blocks).
  void BaseSums(int t, double* acc) const { Gather(base_cells_, t, acc); }
  // Posts the groups not yet posted, to be added to steps from..kStepCount.
  void PostNewGroups(const SectionState& s, const std::vector<EventGroup>& groups, int from);
  // Whether a pair that added groups to step t flagged a condition (its
  // sums are then formed again step by step).
  bool Flagged(int t) const { return carried_flagged_[t].load(std::memory_order_relaxed); }
  // The switched sums of step t into acc, with the partial sums of the
  // reporting points when `keep_partials`; false when flagged or no room.
  bool StepSums(const SectionState& s, int t, const std::vector<EventGroup>& groups, bool keep_partials,
                PartialSums& partials, double* acc);

 private:
  struct PostedGroup {
    EventGroup group;
    int from;
  };
  struct alignas(64) Pair {
    std::atomic<bool> busy{false};
    std::atomic<bool> base_done{false};
    std::atomic<int> added{0};
  };
  // The helpers that may join one section's carried sums.
  static constexpr int kMostHelpers = 64;
  static std::size_t CellAt(int b, int t) {
    return (static_cast<std::size_t>(b) * (kStepCount + 1) + t) * SectionFactors::kBlockPoints;
  }
  double* CarriedCell(int b, int t) { return &cells_[CellAt(b, t)]; }
  double* BaseCell(int b, int t) { return &base_cells_[CellAt(b, t)]; }
  int TileOf(int t) const { return (t - start_) / kTileSteps; }
  void Gather(const std::vector<double>& cells, int t, double* acc) const;
  void PostGroup(const SectionState& s, const EventGroup& group, int from);
  // Takes one pair with work left, from tile `tile` on, and does its work;
  // false when there was none to take.
  bool TakePair(int tile, int start, std::vector<Extended>& scratch);
  void WorkOnPair(int q, std::vector<Extended>& scratch);
  void WaitForPairs(int t, int groups);
  // The base sums of block b at steps first..last, the base factors of a
  // step formed in `factors` (K x kBlockPoints); a flag marks its step.
  void PairBaseSums(int b, int first, int last, std::vector<Extended>& factors);
  // Adds `group`'s terms of steps first..last to the sums of block b (of kN
  // points).
  template <int kN, class Adds>
  void AddGroupTerms(const PostedGroup& group, int b, int first, int last, Adds adds);

  SectionFactors& factors_;
  PlantedConditions planted_;
  bool active_ = false;
  LaneAdds lanes_ = LaneAdds::X87;
  // cells_[b][t][j] the switched sums of block b at step t and
  // base_cells_[b][t][j] its base sums, from step start_ on;
  // replay_flagged_[t]: a condition was flagged while its base sums or the
  // c2 rows its groups use were formed, carried_flagged_[t]: while a pair
  // added groups to steps among which t was. The steps go by tiles of
  // kTileSteps from start_; pair q = tile * blocks + b is the block's sums
  // in the tile: pairs_[q] says whether its base sums are formed and how
  // many of the posted groups (posted_[0..posted_count_)) were added to it.
  int start_ = 0;
  int tiles_ = 0;
  std::vector<double> cells_;
  std::vector<double> base_cells_;
  std::unique_ptr<std::atomic<bool>[]> carried_flagged_, replay_flagged_;
  std::unique_ptr<Pair[]> pairs_;
  std::vector<std::vector<Extended>> pair_scratch_;  // [chunk of the helpers' job]
  std::unique_ptr<PostedGroup[]> posted_;
  std::unique_ptr<std::int32_t[]> posted_points_;  // [e]: SwitchPoint[e] of a posted group
  std::atomic<int> posted_count_{0};
  std::atomic<int> current_tile_{0};
  std::atomic<bool> done_{false};
  std::size_t added_ = 0;  // groups [0..added_) were posted
};

}  // namespace furnace
