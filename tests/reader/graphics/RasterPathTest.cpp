/*
 * Unit tests for RasterPath's path-building rules. A path starts with no storage and no current
 * point. Lines, curves and close are refused until moveTo gives the path a current point. A second
 * moveTo after a lone point is refused. Each call leaves known per-point flags, and storage grows
 * by doubling up to a fixed limit. Each test builds its own path from empty.
 */
#include <gtest/gtest.h>

#include "reader/graphics/RasterPath.h"

namespace {

TEST(RasterPath, EmptyPathAndCurrentPoint) {
    RasterPath p;
    EXPECT_EQ(p.length(), 0u);
    EXPECT_EQ(p.capacity(), 0u);
    EXPECT_EQ(p.subpathStart(), 0u);
    double x, y;
    EXPECT_FALSE(p.currentPoint(&x, &y));
    EXPECT_EQ(p.lineTo(1, 1), kRasterPathNoCurrentPoint);
    EXPECT_EQ(p.curveTo(1, 1, 2, 2, 3, 3), kRasterPathNoCurrentPoint);
    EXPECT_EQ(p.close(false), kRasterPathNoCurrentPoint);
    EXPECT_EQ(p.moveTo(5, 6), kRasterPathOk);
    // The first moveTo allocates 32 points; an empty path holds none.
    EXPECT_EQ(p.capacity(), 32u);
    ASSERT_TRUE(p.currentPoint(&x, &y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST(RasterPath, SecondMoveToAfterALonePointIsRefused) {
    RasterPath p;
    ASSERT_EQ(p.moveTo(0, 0), kRasterPathOk);
    EXPECT_EQ(p.moveTo(1, 1), kRasterPathLonePoint);
    // The refused moveTo stored nothing, so the path still holds only (0, 0).
    EXPECT_EQ(p.length(), 1u);
    EXPECT_EQ(p.lineTo(1, 0), kRasterPathOk);
    EXPECT_EQ(p.moveTo(2, 2), kRasterPathOk);
    // The new subpath starts at index 2, after the two points (0, 0) and (1, 0) of the first
    // subpath.
    EXPECT_EQ(p.subpathStart(), 2u);
}

TEST(RasterPath, FlagsOfLinesCurvesAndClose) {
    struct Case {
        bool closeAtStart;
        bool force;
        size_t expectedLength;
    };
    // With closeAtStart the curve ends on the subpath's first point (0, 0), so close adds no point
    // unless forced (5 or 6). Otherwise close adds a line back to the start (6).
    for (Case c : {Case{true, false, 5}, Case{true, true, 6}, Case{false, false, 6}}) {
        RasterPath p;
        p.moveTo(0, 0);
        p.lineTo(10, 0);
        p.curveTo(10, 5, 5, 10, c.closeAtStart ? 0 : 1, 0);
        // One point from moveTo, one from lineTo and three from curveTo: 5.
        ASSERT_EQ(p.length(), 5u);
        EXPECT_EQ(p.flags(0), kRasterPathFirst);
        EXPECT_EQ(p.flags(1), 0);
        EXPECT_EQ(p.flags(2), kRasterPathCurve);
        EXPECT_EQ(p.flags(3), kRasterPathCurve);
        ASSERT_EQ(p.close(c.force), kRasterPathOk);
        ASSERT_EQ(p.length(), c.expectedLength);
        EXPECT_EQ(p.flags(0), kRasterPathFirst | kRasterPathClosed);
        EXPECT_EQ(p.flags(p.length() - 1), kRasterPathLast | kRasterPathClosed);
        // After close, subpathStart equals the length and there is no current point, so the next
        // segment needs a moveTo.
        EXPECT_EQ(p.subpathStart(), p.length());
        double x, y;
        EXPECT_FALSE(p.currentPoint(&x, &y));
    }
    // A lone point closes with a line to itself.
    RasterPath p;
    p.moveTo(3, 3);
    EXPECT_EQ(p.close(false), kRasterPathOk);
    // A lone point gains its closing line, so the length goes from 1 to 2.
    EXPECT_EQ(p.length(), 2u);
}

TEST(RasterPath, GrowsByDoublingUpToTheLimit) {
    RasterPath p;
    p.moveTo(0, 0);
    for (int i = 0; i < 40; ++i) p.lineTo(i, i);
    // Forty-one points exceed the first 32, so one doubling gives 64.
    EXPECT_EQ(p.capacity(), 64u);
    EXPECT_FALSE(p.grow(RasterPath::kMaxPoints));
    EXPECT_FALSE(p.grow(SIZE_MAX));
    EXPECT_EQ(p.capacity(), 64u);
    // A capacity of 256 rather than 128 matches the 100 points being counted on top of the 41
    // already stored: 141 exceeds 128, so the capacity doubles twice.
    EXPECT_TRUE(p.grow(100));
    EXPECT_EQ(p.capacity(), 256u);
}

}  // namespace
