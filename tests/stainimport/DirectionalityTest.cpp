// Directional analysis: the area of convergence of stain axes on a surface
// and the sense of travel away from it.
#include "tools/stainimport/Directionality.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using stainimport::AxisLine;
using stainimport::MeasuredStain;

constexpr double kPi = 3.141592653589793;

// An axis through `point` that passes through `through`, given in the sense
// toward it when `towardIt`, else away from it.
AxisLine axisThrough(const osg::Vec2d& point, const osg::Vec2d& through, bool towardIt)
{
    const osg::Vec2d d = towardIt ? through - point : point - through;
    return AxisLine{point, std::atan2(d.y(), d.x()) * 180.0 / kPi};
}

TEST(AreaOfConvergence, IsThePointThatAllAxesPass)
{
    const osg::Vec2d source(0.4, 1.1);
    const std::vector<AxisLine> lines = {
        axisThrough({1.0, 1.5}, source, true),
        axisThrough({-0.2, 0.3}, source, false),
        axisThrough({0.4, 2.0}, source, true),
        axisThrough({1.2, 0.2}, source, false),
    };
    const stainimport::Convergence convergence = stainimport::areaOfConvergence(lines);
    ASSERT_TRUE(convergence.found);
    EXPECT_NEAR(convergence.point.x(), source.x(), 1e-12);
    EXPECT_NEAR(convergence.point.y(), source.y(), 1e-12);
}

TEST(AreaOfConvergence, OfTwoCrossingLinesIsWhereTheyCrossAndOfSkewOnesBetweenThem)
{
    const stainimport::Convergence crossing = stainimport::areaOfConvergence({{{0.0, 1.0}, 0.0}, {{3.0, 0.0}, 90.0}});
    ASSERT_TRUE(crossing.found);
    EXPECT_NEAR(crossing.point.x(), 3.0, 1e-12);
    EXPECT_NEAR(crossing.point.y(), 1.0, 1e-12);

    // Three horizontal and vertical lines: y = 0, y = 2 and x = 1 meet best at (1, 1).
    const stainimport::Convergence skew =
        stainimport::areaOfConvergence({{{0.0, 0.0}, 0.0}, {{0.0, 2.0}, 180.0}, {{1.0, 5.0}, -90.0}});
    ASSERT_TRUE(skew.found);
    EXPECT_NEAR(skew.point.x(), 1.0, 1e-12);
    EXPECT_NEAR(skew.point.y(), 1.0, 1e-12);
}

TEST(AreaOfConvergence, IsNotFoundForOneLineOrParallelLines)
{
    EXPECT_FALSE(stainimport::areaOfConvergence({}).found);
    EXPECT_FALSE(stainimport::areaOfConvergence({{{0.0, 0.0}, 30.0}}).found);
    EXPECT_FALSE(stainimport::areaOfConvergence({{{0.0, 0.0}, 30.0}, {{0.0, 1.0}, 210.0}, {{2.0, 0.0}, 30.0}}).found);
    EXPECT_FALSE(stainimport::areaOfConvergence({{{0.0, 0.0}, 30.0}, {{0.0, 1.0}, 30.01}}).found)
        << "within 0.06 degrees the lines meet nowhere that means anything";
}

TEST(TravelAwayFrom, PicksTheSenseThatLeavesThePoint)
{
    const osg::Vec2d point(0.0, 0.0);
    struct Case {
        AxisLine axis;
        double gamma;
        bool close;
    };
    const Case cases[] = {
        {{{1.0, 0.0}, 0.0}, 0.0, false},      // already away
        {{{1.0, 0.0}, 180.0}, 0.0, false},    // flipped
        {{{-1.0, 1.0}, 135.0}, 135.0, false}, // up and to the left
        {{{-1.0, 1.0}, -45.0}, 135.0, false},
        {{{0.0, -2.0}, 90.0}, -90.0, false},  // straight down
        {{{-3.0, 0.0}, 0.0}, 180.0, false},   // straight left: 180, the end of (-180, 180] it folds into
        {{{1.0, 0.0}, 70.0}, 70.0, true},     // the axis 70° off the line from the point
        {{{1.0, 0.0}, 250.0}, 70.0, true},
        {{{0.002, 0.0}, 180.0}, 0.0, true},   // on the point, within the stain's length
    };
    for (const Case& c : cases) {
        const stainimport::DirectionChoice choice = stainimport::travelAwayFrom(c.axis, point, 0.005);
        EXPECT_NEAR(choice.gammaDegrees, c.gamma, 1e-9) << "axis " << c.axis.angleDegrees;
        EXPECT_EQ(choice.close, c.close) << "axis " << c.axis.angleDegrees;
    }
}

MeasuredStain stainAt(int surface, double x, double y, double axisDegrees)
{
    MeasuredStain stain;
    stain.surface = surface;
    stain.x = x;
    stain.y = y;
    stain.length = 0.004;
    stain.gammaDegrees = axisDegrees;
    return stain;
}

TEST(ResolveAxisDirections, ChoosesEachSurfacesSensesFromItsOwnArea)
{
    // Surface 0: axes through (0, 1), given as ImageJ gives them (0 to 180).
    // Surface 1: axes through (5, 5). Surface 2: no stains. Surface 3: one stain.
    std::vector<MeasuredStain> stains = {
        stainAt(0, 1.0, 1.0, 0.0),   stainAt(1, 5.0, 6.0, 90.0),  stainAt(0, 0.0, 0.0, 90.0),
        stainAt(0, -1.0, 2.0, 135.0), stainAt(1, 4.0, 5.0, 0.0),  stainAt(3, 1.0, 1.0, 10.0),
    };
    const std::vector<stainimport::SurfaceDirections> surfaces = stainimport::resolveAxisDirections(stains, 4);
    ASSERT_EQ(surfaces.size(), 3u);
    EXPECT_EQ(surfaces[0].surface, 0);
    EXPECT_EQ(surfaces[0].stainCount, 3);
    ASSERT_TRUE(surfaces[0].convergence.found);
    EXPECT_NEAR(surfaces[0].convergence.point.y(), 1.0, 1e-12);
    EXPECT_TRUE(surfaces[0].closeChoices.empty());
    EXPECT_EQ(surfaces[1].surface, 1);
    EXPECT_EQ(surfaces[2].surface, 3);
    EXPECT_FALSE(surfaces[2].convergence.found);

    const double expected[] = {0.0, 90.0, -90.0, 135.0, 180.0, 10.0};
    for (size_t k = 0; k < stains.size(); ++k) EXPECT_NEAR(stains[k].gammaDegrees, expected[k], 1e-9) << "stain " << k;
}

TEST(ResolveAxisDirections, ANearlyRoundStainsAxisHardlyMovesTheArea)
{
    // Three elongated stains (α = 30°) whose axes meet at (0, 1), and a nearly
    // round one (α = 89°) whose fitted axis points anywhere.
    std::vector<MeasuredStain> stains = {stainAt(0, 1.0, 1.0, 0.0), stainAt(0, 0.0, 0.0, 90.0),
                                         stainAt(0, -1.0, 2.0, 135.0), stainAt(0, 0.5, 1.5, 170.0)};
    for (MeasuredStain& stain : stains) stain.alphaDegrees = 30.0;
    stains[3].alphaDegrees = 89.0;
    const std::vector<stainimport::SurfaceDirections> surfaces = stainimport::resolveAxisDirections(stains, 1);
    ASSERT_EQ(surfaces.size(), 1u);
    ASSERT_TRUE(surfaces[0].convergence.found);
    // Unweighted, the round stain's line would pull the point about 0.25 m up, to (-0.04, 1.24).
    EXPECT_NEAR((surfaces[0].convergence.point - osg::Vec2d(0.0, 1.0)).length(), 0.0, 0.01);
}

} // namespace
