/*
 * Sums the table's terms for a run of consecutive steps in one pass, since the lanes of one vector
 * load read neighbouring distances of a row. For a step, BlockOf opens or keeps the block,
 * AddNewGroups brings its sums up to the groups recorded so far, and SumsOf reads out the step's
 * lane. NoteModes must have covered the distances a pass reads, as its counts bound the mode
 * loops. A doubtful pass drops the block, so the next BlockOf clears the sums and adds again from
 * the first group.
 */
#include "engine/fast/step_lanes.h"

#include <algorithm>

namespace furnace {
namespace {

constexpr std::size_t kRow = StepLanes::kRowLength;

// What a pass reads and the sums it adds to.
struct LanePass {
  const EventGroup* groups;
  std::size_t begin, end;
  int block;
  // Point numbers here start at 1, hence the - 1 in the passes.
  const std::int32_t* points;  // SwitchPoint
  const double* table;
  const int* lane_modes;
  std::size_t point_stride;  // the doubles of one source point's rows
  double* sums;              // [j * 8 + lane]
};

// The groups begin..end-1 added to the lanes of the block's eight steps
// for kD points, each point one vector; false, nothing stored, where an add
// is doubtful.
template <int kD>
FURNACE_EIGHT_LANE_ADDS bool PassEight(const LanePass& pass) {
  using namespace wide_adds_detail;
  // Sums stay in registers until the doubt test, so a failed pass leaves pass.sums untouched.
  __m512d sum[kD], doubtful[kD];
  for (int j = 0; j < kD; ++j) {
    sum[j] = _mm512_loadu_pd(pass.sums + 8 * j);
    doubtful[j] = _mm512_setzero_pd();
  }
  for (std::size_t g = pass.begin; g < pass.end; ++g) {
    const EventGroup& group = pass.groups[g];
    // Lane l of the block reads distance block + l - step + 1.
    const int at = pass.block - group.step + 1 + StepLanes::kPad;
    // With block 10, a group of step 8 gives lanes 0 to 7 distances 3 to 10; one of step 12 gives
    // lanes 0 and 1 distances -1 and 0, which the padding holds as zeros.
    const double* column = pass.table + at;
    const int* modes = pass.lane_modes + static_cast<std::size_t>(at) * kD;
    for (int e = group.first; e < group.end; ++e) {
      const int p = pass.points[e] - 1;
      const double* rows = column + p * pass.point_stride;
      for (int k = modes[p]; k > 0; --k, rows += kD * kRow) {
#pragma GCC unroll 8
        for (int j = 0; j < kD; ++j) sum[j] = Add(sum[j], _mm512_loadu_pd(rows + j * kRow), doubtful[j]);
      }
    }
  }
  __m512d any = doubtful[0];
  for (int j = 1; j < kD; ++j) any = _mm512_or_pd(any, doubtful[j]);
  if (_mm512_test_epi64_mask(_mm512_castpd_si512(any), _mm512_castpd_si512(any)) != 0) return false;
  for (int j = 0; j < kD; ++j) _mm512_storeu_pd(pass.sums + 8 * j, sum[j]);
  return true;
}

// The same on four lanes for points kJ0 .. kJ0 + 3 (those among kD).
template <int kD, int kJ0>
FURNACE_WIDE_ADDS_INLINE bool PassFourPoints(const LanePass& pass) {
  using namespace wide_adds_detail;
  // With kD = 6 and kJ0 = 4 only two points remain.
  constexpr int kN = std::min(4, kD - kJ0);
  __m256d sum[kN], doubtful[kN];
  for (int j = 0; j < kN; ++j) {
    // The stride stays 8 on four lanes; the upper four slots of each point go unused.
    sum[j] = _mm256_loadu_pd(pass.sums + 8 * (kJ0 + j));
    doubtful[j] = _mm256_setzero_pd();
  }
  for (std::size_t g = pass.begin; g < pass.end; ++g) {
    const EventGroup& group = pass.groups[g];
    const int at = pass.block - group.step + 1 + StepLanes::kPad;
    const double* column = pass.table + at + kJ0 * kRow;
    const int* modes = pass.lane_modes + static_cast<std::size_t>(at) * kD;
    for (int e = group.first; e < group.end; ++e) {
      const int p = pass.points[e] - 1;
      const double* rows = column + p * pass.point_stride;
      for (int k = modes[p]; k > 0; --k, rows += kD * kRow) {
#pragma GCC unroll 4
        for (int j = 0; j < kN; ++j) sum[j] = Add(sum[j], _mm256_loadu_pd(rows + j * kRow), doubtful[j]);
      }
    }
  }
  __m256d any = doubtful[0];
  for (int j = 1; j < kN; ++j) any = _mm256_or_pd(any, doubtful[j]);
  if (_mm256_movemask_pd(any) != 0) return false;
  for (int j = 0; j < kN; ++j) _mm256_storeu_pd(pass.sums + 8 * (kJ0 + j), sum[j]);
  return true;
}

template <int kD>
FURNACE_WIDE_ADDS bool PassFour(const LanePass& pass) {
  // If the second half fails, the first has already stored its sums; that is harmless only because
  // AddNewGroups then drops the block.
  if (!PassFourPoints<kD, 0>(pass)) return false;
  if constexpr (kD > 4) return PassFourPoints<kD, 4>(pass);
  return true;
}

}  // namespace

std::size_t StepLanes::Entries(int D, int modes) {
  if (D < 1 || D > kMaxLanes || modes < 1) return 0;
  const std::size_t entries = static_cast<std::size_t>(modes) * D * D * kRowLength;
  return entries <= kMaxEntries ? entries : 0;
}

void StepLanes::Start(int D, int modes, LaneAdds lanes, const double* table) {
  D_ = D;
  modes_ = modes;
  block_ = 0;
  groups_added_ = 0;
  table_ = table;
  width_ = table == nullptr ? 0 : lanes == LaneAdds::EightLanes ? 8 : lanes == LaneAdds::FourLanes ? 4 : 0;
  if (width_ == 0) return;
  lane_modes_.assign((kRowLength + kPad) * D, 0);
}

void StepLanes::NoteModes(int d, const int* used) {
  // Distance d falls in a block whose lane 0 reads d0 from d - width + 1 to d: at width 4, d = 5
  // raises the entries 2 to 5. At width 0 the loop is empty.
  for (int d0 = std::max(d - width_ + 1, 1 - kPad); d0 <= d; ++d0) {
    int* modes = &lane_modes_[static_cast<std::size_t>(d0 + kPad) * D_];
    for (int p = 0; p < D_; ++p) modes[p] = std::max(modes[p], used[p]);
  }
}

int StepLanes::BlockOf(int t) {
  // Steps must not go back before block_, or SumsOf would index a negative lane.
  if (block_ == 0 || t >= block_ + width_) {
    block_ = t;
    groups_added_ = 0;
    std::fill(std::begin(sums_), std::end(sums_), 0.0);
  }
  return block_;
}

bool StepLanes::AddNewGroups(const std::vector<EventGroup>& groups, const SectionState& s) {
  // Starting at groups_added_ relies on groups only growing at the end while a block lasts.
  const LanePass pass{groups.data(),
                      groups_added_,
                      groups.size(),
                      block_,
                      &s.SwitchPoint[0],
                      table_,
                      lane_modes_.data(),
                      static_cast<std::size_t>(modes_) * D_ * kRowLength,
                      sums_};
  bool added = false;
  WithWidth(D_, [&](auto n) {
    added = width_ == 8 ? PassEight<decltype(n)::value>(pass) : PassFour<decltype(n)::value>(pass);
  });
  groups_added_ = groups.size();
  // Clearing block_ also makes the count just set harmless, since BlockOf resets it.
  if (!added) block_ = 0;
  return added;
}

void StepLanes::SumsOf(int t, double* acc) const {
  for (int j = 0; j < D_; ++j) acc[j] = sums_[8 * j + (t - block_)];
}

}  // namespace furnace
