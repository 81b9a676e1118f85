// The positions of the heating points: the quotient L / D stays in 80 bits and
// only the product (L / D) * i is rounded to double.

#include <gtest/gtest.h>

#include <vector>

#include "engine/model/section_setup.h"
#include "engine/numbers/x87.h"

namespace furnace {
namespace {

TEST(PointPosition, QuotientStaysIn80Bits) {
  // 3 / 5 rounded to double is 0.59999999999999998; times 3 in doubles that
  // gives 1.7999999999999998. Kept in 80 bits, the product rounds to 1.8.
  x87::ClearFlags();
  SectionState state;
  SetUpSection(state, SectionConstants{5, 3.0, 0.3});
  const std::vector<double> expected = {0.6, 1.2, 1.8, 2.4, 3.0};
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(state.PointPos[i], expected[i - 1]);
    EXPECT_EQ(state.SourcePos[i], expected[i - 1]);
  }
  EXPECT_NE(0.6 * 3, 1.8);  // the double product this guards against
}

}  // namespace
}  // namespace furnace
