// The four-lane and eight-lane adds give the x87's double-rounded sums or
// step aside: on ties, near-ties on both sides of a midpoint (also just
// below a power of two), subnormals, overflow and NaNs, and on random sums
// built to land near midpoints, in every lane.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine/fast/wide_adds.h"
#include "engine/model/model_formulas.h"
#include "engine/numbers/x87.h"

namespace furnace {
namespace {

using Q = detail::QuietInstructions;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The sums of one row of eight lanes by the four-lane adds (two vectors)
// or the eight-lane ones (one); false where they stepped aside.
FURNACE_WIDE_ADDS bool FourLaneSums(double* acc, const double* rows) { return AddRowsWide<8>(acc, rows, 1); }
FURNACE_EIGHT_LANE_ADDS bool EightLaneSums(double* acc, const double* rows) {
  return AddRowsEightLanes<8>(acc, rows, 1);
}

// The eight-lane add that notes its doubtful lanes in a vector (as the lanes
// by steps sum); false where it stepped aside.
FURNACE_EIGHT_LANE_ADDS bool EightLaneSumsNotedInVector(double* acc, const double* rows) {
  __m512d doubtful = _mm512_setzero_pd();
  const __m512d sum = wide_adds_detail::Add(_mm512_loadu_pd(acc), _mm512_loadu_pd(rows), doubtful);
  if (_mm512_test_epi64_mask(_mm512_castpd_si512(doubtful), _mm512_castpd_si512(doubtful)) != 0) return false;
  _mm512_storeu_pd(acc, sum);
  return true;
}

// Whether the adds `lanes` accept a + b (in lane `lane`; the others add
// zeros); where they do, the sum must be the x87's, bit for bit.
bool AcceptedAndEqual(LaneAdds lanes, double a, double b, bool* accepted = nullptr, int lane = 0) {
  alignas(64) double wide[8] = {};
  double row[8] = {};
  wide[lane] = a;
  row[lane] = b;
  alignas(64) double noted[8];
  std::copy(wide, wide + 8, noted);
  const bool ok = lanes == LaneAdds::EightLanes ? EightLaneSums(wide, row) : FourLaneSums(wide, row);
  // The eight lanes that note doubtful lanes in a vector decide alike.
  if (lanes == LaneAdds::EightLanes) {
    EXPECT_EQ(EightLaneSumsNotedInVector(noted, row), ok);
    EXPECT_EQ(Bits(noted[lane]), Bits(wide[lane]));
  }
  const double x87 = AddTerm<Q>(a, b);
  if (accepted != nullptr) *accepted = ok;
  if (!ok) return wide[lane] == a || (std::isnan(wide[lane]) && std::isnan(a));  // left as it was
  return Bits(wide[lane]) == Bits(x87);
}

// Each test runs with the four-lane adds and with the eight-lane ones.
class WideAdds : public ::testing::TestWithParam<LaneAdds> {
 protected:
  void SetUp() override {
    if (UsableLaneAdds(GetParam()) != GetParam()) GTEST_SKIP() << "no such lanes on this processor";
    x87::UseEngineSettings();
    x87::ClearFlags();
  }
};

TEST_P(WideAdds, StepAsideWhereTheDoubleRoundingDiffers) {
  const LaneAdds lanes = GetParam();
  const double ulp1 = 0x1p-52;  // the ulp of [1, 2)
  struct Case {
    const char* what;
    double a, b;
    bool x87_differs;  // RN53(RN64(a + b)) != RN53(a + b)
  };
  const Case cases[] = {
      // 1.5 is even: just above its upper midpoint RN64 lands on it, the tie
      // goes back to 1.5, one rounding goes up.
      {"just above a midpoint", 1.5, ulp1 / 2 + 0x1p-66, true},
      // From an odd double just below the midpoint: the tie goes up.
      {"just below a midpoint", 1.5 + ulp1, ulp1 / 2 - 0x1p-66, true},
      // Below 2 the doubles are twice as close: the midpoint is 2 - ulp1 / 2.
      {"just below the midpoint under a power of two", 2.0, -(ulp1 / 2 + 0x1p-65), true},
      {"just above the midpoint under a power of two", 2.0, -(ulp1 / 2 - 0x1p-65), false},
      {"an exact tie", 1.5, ulp1 / 2, false},
      {"an exact tie to an odd neighbour", 1.5 + ulp1, ulp1 / 2, false},
      {"far from any midpoint", 1.5, 0x1p-60, false},
      {"a term below every ulp", 1.5, 0x1p-80, false},
      {"subnormals", 3 * 0x1p-1074, 5 * 0x1p-1074, false},
      {"a subnormal sum of opposite signs", 0x1p-1022, -0x1p-1073, false},
      {"cancelling", 0.1, -0.1, false},
      {"zeros", 0.0, -0.0, false},
      {"a tie into the largest double's midpoint", DBL_MAX, 0x1p970, false},
      {"overflow", DBL_MAX, DBL_MAX, false},
      {"infinity", std::numeric_limits<double>::infinity(), 1.0, false},
      {"infinities of both signs", std::numeric_limits<double>::infinity(),
       -std::numeric_limits<double>::infinity(), false},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 1.0, false},
  };
  for (const Case& c : cases) {
    const double one_rounding = c.a + c.b;
    const double two_roundings = AddTerm<Q>(c.a, c.b);
    x87::ClearFlags();
    EXPECT_EQ(Bits(one_rounding) != Bits(two_roundings), c.x87_differs) << c.what;
    for (int lane = 0; lane < 8; ++lane) {
      bool accepted = false;
      EXPECT_TRUE(AcceptedAndEqual(lanes, c.a, c.b, &accepted, lane)) << c.what << ", lane " << lane;
      if (c.x87_differs) {
        EXPECT_FALSE(accepted) << c.what << ", lane " << lane;
      }
    }
  }
  // Exact ties are common (two doubles of one binade) and stay on four lanes.
  bool accepted = false;
  AcceptedAndEqual(lanes, 1.5, ulp1 / 2, &accepted);
  EXPECT_TRUE(accepted);
  // Where the x87 overflows or meets an invalid operation the adds step
  // aside, so that the x87 itself raises its flags.
  for (const auto& [a, b] : {std::pair{DBL_MAX, DBL_MAX}, std::pair{DBL_MAX, 0x1p970},
                             std::pair{std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()}}) {
    AcceptedAndEqual(lanes, a, b, &accepted);
    EXPECT_FALSE(accepted) << a << " + " << b;
  }
  x87::ClearFlags();
}

TEST_P(WideAdds, RandomSumsNearMidpointsMatchTheX87) {
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> exponent(-1060, 1020);
  std::uniform_int_distribution<std::uint64_t> mantissa(0, (std::uint64_t{1} << 52) - 1);
  std::uniform_int_distribution<int> offset(-40, 40);
  std::uniform_int_distribution<int> kind(0, 3);
  int differing = 0, stepped_aside = 0;
  for (int i = 0; i < 200000; ++i) {
    const double a = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa(random)), -52), exponent(random)) *
                     (random() % 2 ? 1 : -1);
    // b: half an ulp of a, moved by a few 64-bit ulps (a near-tie), exactly
    // half an ulp, a random double of nearby size, or a subnormal.
    const int e = std::ilogb(a);
    double b = 0;
    switch (kind(random)) {
      case 0: b = std::ldexp(1.0, e - 53) + std::ldexp(static_cast<double>(offset(random)), e - 66); break;
      case 1: b = std::ldexp(1.0, e - 53); break;
      case 2: b = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa(random)), -52), e - offset(random)); break;
      default: b = std::ldexp(static_cast<double>(mantissa(random)), -1074); break;
    }
    if (random() % 2) b = -b;
    bool accepted = false;
    ASSERT_TRUE(AcceptedAndEqual(GetParam(), a, b, &accepted, i % 8)) << std::hexfloat << a << " + " << b;
    differing += Bits(a + b) != Bits(AddTerm<Q>(a, b));
    stepped_aside += !accepted;
  }
  x87::ClearFlags();
  // The cases did reach the near-ties, and the adds did not step aside from
  // much more than those.
  EXPECT_GT(differing, 1000);
  EXPECT_LT(stepped_aside, 4 * differing);
}

TEST_P(WideAdds, RowsOfEightPointsOverModesMatchTheX87) {
  const bool eight = GetParam() == LaneAdds::EightLanes;
  // Four modes of eight points (two vectors, and five points with a masked
  // tail), with values that keep landing near midpoints as the sums grow.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-1, 1);
  for (int round = 0; round < 2000; ++round) {
    alignas(64) double wide[8] = {}, x87[8] = {};
    double rows[4 * 8];
    for (double& r : rows) r = value(random) * std::ldexp(1.0, -static_cast<int>(random() % 60));
    if (round % 2) rows[8 + round % 8] = std::ldexp(1.0, -53);  // a tie in mode 2
    const bool ok8 = eight ? [&]() FURNACE_EIGHT_LANE_ADDS { return AddRowsEightLanes<8>(wide, rows, 4); }()
                           : [&]() FURNACE_WIDE_ADDS { return AddRowsWide<8>(wide, rows, 4); }();
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 8; ++j) x87[j] = AddTerm<Q>(x87[j], rows[8 * k + j]);
    if (ok8) {
      for (int j = 0; j < 8; ++j) ASSERT_EQ(Bits(wide[j]), Bits(x87[j])) << "round " << round << " point " << j;
    }
    alignas(64) double wide5[8] = {}, x875[5] = {};
    const bool ok5 = eight ? [&]() FURNACE_EIGHT_LANE_ADDS { return AddRowsEightLanes<5>(wide5, rows, 4); }()
                           : [&]() FURNACE_WIDE_ADDS { return AddRowsWide<5>(wide5, rows, 4); }();
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 5; ++j) x875[j] = AddTerm<Q>(x875[j], rows[5 * k + j]);
    if (ok5) {
      for (int j = 0; j < 5; ++j) ASSERT_EQ(Bits(wide5[j]), Bits(x875[j])) << "round " << round << " point " << j;
      for (int j = 5; j < 8; ++j) ASSERT_EQ(wide5[j], 0.0);  // the lanes past the points stay zeros
    }
  }
  x87::ClearFlags();
}

INSTANTIATE_TEST_SUITE_P(Lanes, WideAdds, ::testing::Values(LaneAdds::FourLanes, LaneAdds::EightLanes),
                         [](const auto& info) { return info.param == LaneAdds::FourLanes ? "Four" : "Eight"; });

}  // namespace
}  // namespace furnace
