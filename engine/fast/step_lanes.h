#pragma once
// Lanes by steps: the small table's switched sums of several later steps
// formed side by side, each lane of a vector one step, so that the lanes
// are full whatever the number of points. Eight steps a block with AVX-512
// (F, DQ, VL), four with AVX2 and FMA; the small table's per-event path
// stays for every step these do not form.
//
// The table: for each source point p, mode k and point j, the terms by
// distance in steps, one contiguous row [d + kPad] with zeros before
// distance 1 and after the distances formed. It is the geometry's, shared
// by every section of it (SmallRows, small_rows.h): the small table writes
// each term there as it forms a distance's rows, and each section notes the
// modes of every distance it meets (NoteModes); a geometry whose table
// would exceed kMaxEntries doubles (or the budget) goes without lanes. The cap holds K = 4 at D = 8 (260,352 doubles) and K = 8 at
// D = 7; larger tables, which every thread of a run touches page by page
// (at K = 100 those of 4 points, 44 modes kept at distance 1: 5.7 MB),
// measured slower on every core ("default texts, K = 100" in scripts/bench
// --heavy).
//
// A block of W steps t0 .. t0 + W - 1 keeps, for each point j, one lane a
// step. The step that starts the block adds every group of events known
// then; each later step of the block adds only the groups recorded since.
// A group recorded at step g adds to lane l its terms at distance
// t0 + l - g + 1, in its events' order and each event's modes in order.
//
// Why the lanes hold the literal sums: step t's switched sum of point j is
// the sequence of adds, over the groups recorded at steps <= t in the order
// recorded, their events in order, the modes in order, of the terms at
// distance t - g + 1. Groups are recorded in step order, so the groups a
// pass adds are those that follow, in every later step's own sequence, the
// groups added before: for lane l the passes make exactly that sequence,
// then adds of the groups recorded after step t0 + l. Those are at distance
// <= 0, where the rows hold +0; the modes a lane adds beyond its own
// distance's (each event adds the most modes kept over the block's
// distances) are terms the rows left out, which are zeros, or were never
// formed, +0. Adding a zero leaves a sum as it is (a sum starts at +0 and
// never becomes -0), so every lane ends with its step's literal sum. Each
// add is the x87's double-rounded add made on the lanes as in wide_adds.h:
// the two-sum, the multiply-add test past the midpoint, the exception for an
// exact tie; a lane whose add is doubtful makes the pass store nothing, the
// step takes the per-event path (the x87 where any add of an event could
// differ) and the next step starts a new block. The rows of the distances a
// block reaches are formed up to W - 1 steps before their step, from the
// same elapsed time (the distance times S, without a wrap): the same terms;
// a flag while forming them replays the step as any flag of the table does.
// A pass reads only distances its section has met (those up to the block's
// last step from its first group), so the rows other sections of the
// geometry formed further on are never read, and the modes it adds are
// those of the distances this section met, as with a table of its own.
// A step with reporting points takes the per-event path for its partial
// sums and leaves the block as it is (its lane is the same sum); a replayed
// step drops the block, since the literal step records its events anew.
//
// Memory: 8 D^2 M (kStepCount + 2 kPad + 1) bytes, M the modes kept at
// distance 1 (2 MB at K = 4, D = 8), once per geometry, charged with the
// small table's rows; its pages are touched as terms are written. Each
// section holds only its block and the modes by distance, 4 D kRowLength
// bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fast/cache_array.h"
#include "engine/fast/event_term_sums.h"
#include "engine/fast/small_rows.h"
#include "engine/fast/wide_adds.h"
#include "engine/model/section_state.h"

namespace furnace {

class StepLanes {
 public:
  static constexpr int kPad = SmallRows::kLanePad;
  static constexpr std::size_t kRowLength = SmallRows::kLaneRowLength;
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 19;
  static constexpr int kMaxLanes = 8;

  // The doubles the lanes of D points with `modes` modes at distance 1 take,
  // 0 where that is more than kMaxEntries.
  static std::size_t Entries(int D, int modes);
  // Readies the lanes for a section of D points and `modes` modes at
  // distance 1 on `lanes` (X87: none), reading the geometry's `table`.
  void Start(int D, int modes, LaneAdds lanes, const double* table);
  // No lanes for the rest of the section.
  void Stop() { width_ = 0; }
  // The lanes in use (X87 where none) and the steps in a block.
  bool On() const { return width_ > 0; }
  LaneAdds Lanes() const { return width_ == 8 ? LaneAdds::EightLanes : width_ == 4 ? LaneAdds::FourLanes : LaneAdds::X87; }
  int Width() const { return width_; }

  // The modes the lanes hold: rows with more are not for them (Stop).
  int Modes() const { return modes_; }
  // The rows of distance d are formed and met by this section: `used[p - 1]`
  // modes of source point p are not all zero.
  void NoteModes(int d, const int* used);

  // The step that starts the block holding step t (a new block when t is
  // past the current one or there is none).
  int BlockOf(int t);
  // Adds the groups not yet added to the block's lanes, then says whether
  // they hold step t's sums (false: a doubtful add, the block is dropped).
  bool AddNewGroups(const std::vector<EventGroup>& groups, const SectionState& s);
  // Step t's sums, into acc[0..D).
  void SumsOf(int t, double* acc) const;
  // A replayed step: the block is dropped.
  void Forget() { block_ = 0; }

 private:
  int D_ = 0;
  int modes_ = 0;
  int width_ = 0;  // the steps of a block, 0: no lanes
  int block_ = 0;  // the first step of the current block, 0: none
  std::size_t groups_added_ = 0;
  const double* table_ = nullptr;  // the geometry's (SmallRows::LaneTable)
  // lane_modes_[(d0 + kPad) * D + p - 1]: the most modes kept at distances
  // d0 .. d0 + width - 1 for source point p.
  std::vector<int> lane_modes_;
  alignas(64) double sums_[kMaxLanes * kMaxLanes] = {};  // [j * 8 + lane]
};

}  // namespace furnace
