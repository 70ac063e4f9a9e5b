// The straight-line estimate: the least-squares point of the stains' straight
// back-lines, and the line sets that have none.
#include "origin/estimate/StraightLineEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares axis by axis, so a failure names the coordinate that is off; a NaN coordinate fails
// too, since it is within no tolerance.
void expectNear(const osg::Vec3d& actual, const osg::Vec3d& expected, double tolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.z(), expected.z(), tolerance);
}

TEST(StraightLineEstimate, LinesThroughOnePointMeetThereWhateverTheirDirectionsLength)
{
    const osg::Vec3d source(0.9, 0.8, 1.1);
    const osg::Vec3d stains[] = {{0.0, 0.3, 1.5}, {0.0, 1.4, 0.7}, {0.4, 0.0, 1.9}, {1.6, 0.0, 0.2}, {0.0, 0.9, 1.0}};
    std::vector<StraightBackLine> lines;
    double scale = 0.5;
    for (const osg::Vec3d& stain : stains) {
        // The scales run 0.5, 1.5, 4.5, 13.5, 40.5. The projection across a line, I − d·dᵀ, holds
        // only for a unit d, so using these directions without normalising them would move the
        // point away from the source.
        lines.push_back({stain, (source - stain) * scale});
        scale *= 3.0; // the direction's length must not matter
    }
    const StraightLineEstimate estimate = estimateStraightLineOrigin(lines);
    ASSERT_TRUE(estimate.found);
    EXPECT_EQ(estimate.linesUsed, 5);
    expectNear(estimate.position, source, 1e-12);
    ASSERT_EQ(estimate.misses.size(), 5u);
    for (double miss : estimate.misses) EXPECT_NEAR(miss, 0.0, 1e-12);
    EXPECT_NEAR(estimate.rmsMiss, 0.0, 1e-12);
}

// At height z between the lines the squared misses are z² + (0.2 − z)², smallest at z = 0.1. Each
// line then misses by 0.1, and the root mean square of two equal misses is that same 0.1. The
// lines' given points lie away from the feet of the perpendicular, so they must not affect the
// result.
TEST(StraightLineEstimate, TwoSkewLinesGiveTheMidpointOfTheirCommonPerpendicular)
{
    // Along x at z = 0 and along y at z = 0.2: the common perpendicular joins
    // (0, 0, 0) and (0, 0, 0.2).
    const StraightLineEstimate estimate =
        estimateStraightLineOrigin({{{-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}, {{0.0, 2.0, 0.2}, {0.0, -1.0, 0.0}}});
    ASSERT_TRUE(estimate.found);
    expectNear(estimate.position, {0.0, 0.0, 0.1}, 1e-12);
    EXPECT_NEAR(estimate.misses[0], 0.1, 1e-12);
    EXPECT_NEAR(estimate.misses[1], 0.1, 1e-12);
    EXPECT_NEAR(estimate.rmsMiss, 0.1, 1e-12);
}

TEST(StraightLineEstimate, UnusableLinesAreLeftOutAndMarked)
{
    const std::vector<StraightBackLine> lines = {
        {{1.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},  // no direction
        {{0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}},
        {{kNaN, 0.0, 0.0}, {0.0, 0.0, 1.0}}, // no point
        {{0.0, 0.0, 1.0}, {0.0, 0.0, kNaN}}, // no finite direction
    };
    const StraightLineEstimate estimate = estimateStraightLineOrigin(lines);
    ASSERT_TRUE(estimate.found);
    EXPECT_EQ(estimate.linesUsed, 2);
    expectNear(estimate.position, {0.0, 0.0, 0.0}, 1e-12);
    // The misses keep the input's order and length, with −1 in the place of a line left out, so an
    // index still finds its stain. The two lines used run along the x and y axes and meet at the
    // origin, hence exact zeros.
    EXPECT_EQ(estimate.misses, (std::vector<double>{0.0, -1.0, 0.0, -1.0, -1.0}));
}

// A line set without an estimate; linesUsed is the number of usable lines expected even so, for
// example 3 for three parallel lines.
struct NoEstimateCase {
    const char* name;
    std::vector<StraightBackLine> lines;
    int linesUsed;
};

class StraightLineNoEstimate : public ::testing::TestWithParam<NoEstimateCase> {};

// Without an estimate the position and the rms miss stay zero, so only found tells this from a
// real estimate at the origin. Every miss is −1, also for lines that were usable and counted.
TEST_P(StraightLineNoEstimate, FindsNothingAndSaysSo)
{
    const NoEstimateCase& row = GetParam();
    const StraightLineEstimate estimate = estimateStraightLineOrigin(row.lines);
    EXPECT_FALSE(estimate.found);
    EXPECT_EQ(estimate.linesUsed, row.linesUsed);
    EXPECT_EQ(estimate.position, osg::Vec3d(0.0, 0.0, 0.0));
    EXPECT_EQ(estimate.rmsMiss, 0.0);
    EXPECT_EQ(estimate.misses, std::vector<double>(row.lines.size(), -1.0));
}

// The nearly parallel pair does cross, but at x = −1e9: 1 + 1e-9·t reaches 0 there. The squared
// angle between them, about 1e-18, is below double precision's step at 1, so the pair must count
// as parallel.
INSTANTIATE_TEST_SUITE_P(
    DegenerateLineSets, StraightLineNoEstimate,
    ::testing::Values(
        NoEstimateCase{"NoLines", {}, 0},
        NoEstimateCase{"OneLine", {{{0, 0, 0}, {1, 0, 0}}}, 1},
        NoEstimateCase{"OneUsableLine", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 0}}}, 1},
        NoEstimateCase{"ParallelLines", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {-2, 0, 0}}, {{0, 0, 1}, {3, 0, 0}}}, 3},
        NoEstimateCase{"NearlyParallelLines", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1e-9, 0}}}, 2}),
    [](const ::testing::TestParamInfo<NoEstimateCase>& info) { return std::string(info.param.name); });

} // namespace
