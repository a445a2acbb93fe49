// arena-sim judges its verdict against its own copy of the target rectangle (it is
// the world, and knows nothing of the controller). The two copies must agree, or a
// changed rectangle would be driven correctly and judged wrong.
#include <gtest/gtest.h>

#include "PositionController.h"
#include "Verdict.h"

TEST(CornerAgreementTest, ArenaCornersAreTheControllersRectangleInVisitingOrder) {
  ASSERT_EQ(static_cast<unsigned int>(sim::kCornerCount), numTargetPoints);
  for (int k = 0; k < sim::kCornerCount; ++k) {
    // Every pattern size the control cycle can choose must be the one rectangle.
    for (const int* x : {patternXSmall, patternXMiddle, patternXBig}) EXPECT_EQ(sim::kCornerXPx[k], x[k]) << k;
    for (const int* y : {patternYSmall, patternYMiddle, patternYBig}) EXPECT_EQ(sim::kCornerYPx[k], y[k]) << k;
  }
  EXPECT_EQ(sim::kCornerReachPx, targetDistThr);
}
