// Simulated patterns: where the stains land and what their recorded
// measurements tell the plug-in's readers and solver.
#include "drop/FlightPhysics.h"
#include "drop/ImpactSpeedSolver.h"
#include "sim/PatternSimulator.h"
#include "io/StainDirection.h"

#include <osg/Math>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using stainsim::PatternSettings;
using stainsim::Stain;


// The product of two osg vectors is their dot product, so the result is positive on the side the
// normal points to and is a length only while the normal has unit length. For a surface through
// the origin with normal (1, 0, 0), the point (0.3, 2, 1) gives 0.3.
double signedDistance(const stainsim::Surface& surface, const osg::Vec3d& p)
{
    return (p - surface.point) * surface.normal;
}

// The back-flight direction as the NFIX reader builds it from the recorded
// angles, in its single precision.
osg::Vec3f readerDirection(const Stain& stain)
{
    const float alpha = stain::degreesToRadians(static_cast<float>(stain.alphaDegrees));
    const float beta = stain::degreesToRadians(static_cast<float>(stain.betaDegrees));
    const float theta = stain::degreesToRadians(static_cast<float>(stain.thetaDegrees));
    // Wall and floor stains measure their angles in different frames. Choosing the wrong one gives
    // a valid unit vector in a wrong direction, so nothing but the comparison with the true flight
    // would show it.
    const osg::Vec3f inFrame = stain.onFloor ? stain::inFrameDirectionFlat(alpha, beta) : stain::inFrameDirection(alpha, beta);
    return stain::turnAboutVertical(inFrame, theta);
}

osg::Vec3d unit(osg::Vec3d v)
{
    v.normalize();
    return v;
}

struct PatternCase {
    const char* name;
    PatternSettings (*build)(int, unsigned);
    bool airResistance;
};

PatternSettings patternOf(const PatternCase& c)
{
    // The count of 30 is repeated in EveryDropStainsASurfaceFromTheRoomSide; change both together.
    PatternSettings pattern = c.build(30, 7);
    pattern.airResistance = c.airResistance;
    return pattern;
}

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest builds a new fixture for each test, so the pattern is simulated afresh each time; the
// fixed seed makes all tests of one case see the same stains. The settings are kept beside the
// stains because the checks need their surfaces, limits and fluid.
class EveryPattern : public ::testing::TestWithParam<PatternCase> {
protected:
    void SetUp() override
    {
        pattern = patternOf(GetParam());
        stains = stainsim::simulatePattern(pattern);
    }
    PatternSettings pattern;
    std::vector<Stain> stains;
};

TEST_P(EveryPattern, EveryDropStainsASurfaceFromTheRoomSide)
{
    ASSERT_EQ(stains.size(), 30u);
    for (const Stain& s : stains) {
        // These two stop the test on failure, since the index is used on pattern.surfaces right
        // below.
        ASSERT_GE(s.surface, 0);
        ASSERT_LT(s.surface, static_cast<int>(pattern.surfaces.size()));
        EXPECT_NEAR(signedDistance(pattern.surfaces[s.surface], s.position), 0.0, 1e-12);
        // A drop that passed through one surface before reaching another would lie behind the
        // first and give a negative distance. The loop includes the stain's own surface, where
        // rounding may leave a value just below zero, hence the small allowance.
        for (const stainsim::Surface& other : pattern.surfaces) EXPECT_GE(signedDistance(other, s.position), -1e-12);
        EXPECT_LT(s.impactVelocity * pattern.surfaces[s.surface].normal, 0.0) << "the drop flies into its surface";
        // The comparison is exact: a surface counts as floor when its normal points straight up,
        // and one tilted even slightly counts as a wall.
        EXPECT_EQ(s.onFloor, pattern.surfaces[s.surface].normal.z() == 1.0);
        EXPECT_GE(s.position.z(), pattern.floorHeight);
    }
}

TEST_P(EveryPattern, FlightsStayWithinTheLimitsTheBackTraceNeeds)
{
    for (const Stain& s : stains) {
        EXPECT_LE(s.pathLength, pattern.maxPathLength);
        EXPECT_GE(s.pathLength, (s.position - pattern.source).length() - 1e-9) << "no flight is shorter than the chord";
        // The limit is worked out per drop, since the break-up speed depends on the diameter as
        // well as on the surface tension.
        EXPECT_LT(s.impactSpeed, flight::breakUpSpeed(pattern.fluid.surfaceTension, s.diameter));
        EXPECT_GE(s.alphaDegrees, pattern.minImpactAngleDegrees - 1e-9);
        EXPECT_GE(s.diameter, pattern.minDiameter);
        EXPECT_LE(s.diameter, pattern.maxDiameter);
    }
}

TEST_P(EveryPattern, RecordedAnglesGiveTheFlightDirectionAsTheReaderBuildsIt)
{
    for (const Stain& s : stains) {
        const osg::Vec3d truth = unit(-s.impactVelocity);
        const osg::Vec3d recorded = stainsim::backFlightDirection(s);
        EXPECT_NEAR((recorded - truth).length(), 0.0, 1e-12);
        const osg::Vec3f read = readerDirection(s);
        // The reader's path runs in float, whose rounding near 1 is about 6e-8 per step, so the
        // limit here is 1e-6 while the double-precision direction above is held to 1e-12.
        EXPECT_NEAR((osg::Vec3d(read) - truth).length(), 0.0, 1e-6) << "stain at " << s.position.y() << ", " << s.position.z();
    }
}

TEST_P(EveryPattern, WidthAndVolumeSolveBackToTheImpactSpeedAndDiameter)
{
    const stainsim::Fluid& fluid = pattern.fluid;
    for (const Stain& s : stains) {
        // The diameter has to come first, as it is an input of the spread equation. It is
        // recovered from the recorded volume value rather than taken from the stain, so both steps
        // of the solver are covered.
        const double diameter = impact::dropDiameter(s.volumeValue, fluid.kappa);
        EXPECT_NEAR(diameter, s.diameter, 1e-12);
        const double sinAlpha = std::sin(s.alphaDegrees / 180.0 * osg::PI);
        // The width is recorded in millimetres and the solver works in metres: 3.5 becomes 0.0035.
        const impact::SpeedSolution solution = impact::solveSpreadEquation(
            sinAlpha, s.widthMillimetres / 1000.0, diameter, fluid.density, fluid.viscosity, fluid.surfaceTension);
        EXPECT_TRUE(solution.converged);
        EXPECT_NEAR(solution.speed, s.impactSpeed, 1e-6 * s.impactSpeed);
    }
}

TEST_P(EveryPattern, WallStainsComeBeforeFloorStains)
{
    // Stays true once a floor stain has been met, so wall, wall, floor passes and floor, wall
    // fails at the second stain. A pattern without a floor passes trivially.
    bool floorSeen = false;
    for (const Stain& s : stains) {
        EXPECT_FALSE(floorSeen && !s.onFloor) << "a wall stain after a floor stain";
        floorSeen = floorSeen || s.onFloor;
    }
}

const PatternCase kPatterns[] = {
    {"OneWall", stainsim::oneWallPattern, true},
    {"OneWallNoAir", stainsim::oneWallPattern, false},
    {"TwoWalls", stainsim::twoWallPattern, true},
    {"WallAndFloor", stainsim::wallAndFloorPattern, true},
    {"WallAndFloorNoAir", stainsim::wallAndFloorPattern, false},
};

INSTANTIATE_TEST_SUITE_P(Patterns, EveryPattern, ::testing::ValuesIn(kPatterns),
                         [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

TEST(PatternSimulator, TheSamePatternGivesTheSameStainsAndAnotherSeedOthers)
{
    const std::vector<Stain> first = stainsim::simulatePattern(stainsim::twoWallPattern(12, 5));
    const std::vector<Stain> again = stainsim::simulatePattern(stainsim::twoWallPattern(12, 5));
    const std::vector<Stain> other = stainsim::simulatePattern(stainsim::twoWallPattern(12, 6));
    ASSERT_EQ(first.size(), again.size());
    for (size_t k = 0; k < first.size(); ++k) {
        // Compared without tolerance: the same seed must repeat the same arithmetic, so even a
        // difference in the last bit means that something besides the settings had an influence.
        EXPECT_EQ(first[k].position, again[k].position);
        EXPECT_EQ(first[k].widthMillimetres, again[k].widthMillimetres);
    }
    // front() on an empty vector is undefined, so this must stop the test before the next line.
    ASSERT_FALSE(other.empty());
    EXPECT_NE(first.front().position, other.front().position);
}

TEST(PatternSimulator, BothPatternSurfacesAreStained)
{
    const std::vector<Stain> twoWalls = stainsim::simulatePattern(stainsim::twoWallPattern(40, 3));
    const std::vector<Stain> wallAndFloor = stainsim::simulatePattern(stainsim::wallAndFloorPattern(40, 3));
    auto countOn = [](const std::vector<Stain>& stains, int surface) {
        return std::count_if(stains.begin(), stains.end(), [surface](const Stain& s) { return s.surface == surface; });
    };
    EXPECT_GT(countOn(twoWalls, 0), 5);
    EXPECT_GT(countOn(twoWalls, 1), 5);
    EXPECT_GT(countOn(wallAndFloor, 0), 5);
    EXPECT_GT(countOn(wallAndFloor, 1), 5);
}

TEST(PatternSimulator, NoiseChangesTheMeasurementsButNotWhereTheStainsAre)
{
    // Both patterns share seed 9. Since positions must match exactly for all 20 stains, the noise
    // may not disturb the random draws that place later drops.
    const PatternSettings exact = stainsim::oneWallPattern(20, 9);
    PatternSettings noisy = exact;
    noisy.angleNoiseDegrees = 3.0;
    noisy.widthNoisePercent = 5.0;
    const std::vector<Stain> a = stainsim::simulatePattern(exact);
    const std::vector<Stain> b = stainsim::simulatePattern(noisy);
    ASSERT_EQ(a.size(), b.size());
    double alphaChange = 0.0;
    double widthChange = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].position, b[k].position);
        EXPECT_EQ(a[k].impactVelocity, b[k].impactVelocity);
        EXPECT_EQ(a[k].volumeValue, b[k].volumeValue);
        alphaChange += std::fabs(a[k].alphaDegrees - b[k].alphaDegrees);
        widthChange += std::fabs(b[k].widthMillimetres / a[k].widthMillimetres - 1.0);
    }
    // The mean of |x| for a normal distribution is sigma times sqrt(2/pi), about 0.798, so 3
    // degrees gives 2.39. With 20 stains the mean scatters by about 0.4, and the accepted range
    // runs from 0.89 to 3.89.
    EXPECT_NEAR(alphaChange / a.size(), 3.0 * std::sqrt(2.0 / osg::PI), 1.5) << "mean |noise| of a 3 degree normal";
    // The same formula for 5 percent gives 0.040, accepted from 0.015 to 0.065.
    EXPECT_NEAR(widthChange / a.size(), 0.05 * std::sqrt(2.0 / osg::PI), 0.025);
}

TEST(PatternSimulator, WithoutAirTheFlightKeepsItsHorizontalCourse)
{
    PatternSettings pattern = stainsim::oneWallPattern(15, 4);
    pattern.airResistance = false;
    for (const Stain& s : stainsim::simulatePattern(pattern)) {
        const osg::Vec3d run = s.position - pattern.source;
        // This is the vertical component of the cross product, zero when the two horizontal
        // vectors are parallel. Without drag gravity is the only force and it changes the vertical
        // speed alone, so the drop may not turn sideways.
        const double cross = run.x() * s.impactVelocity.y() - run.y() * s.impactVelocity.x();
        EXPECT_NEAR(cross, 0.0, 1e-9) << "horizontal run and horizontal velocity are parallel";
    }
}

TEST(PatternSimulator, AFixedDiameterGivesEveryDropIt)
{
    PatternSettings pattern = stainsim::oneWallPattern(10, 2);
    pattern.fixedDiameter = impact::fixedDropDiameter();
    for (const Stain& s : stainsim::simulatePattern(pattern)) EXPECT_EQ(s.diameter, pattern.fixedDiameter);
}

TEST(PatternSimulator, PatternsThatAllowNoStainGiveNoneAndEnd)
{
    PatternSettings noDrops = stainsim::oneWallPattern(0, 1);
    // A negative count must act like zero; converted to an unsigned size it would become a huge
    // number of drops.
    PatternSettings negative = stainsim::oneWallPattern(-3, 1);
    PatternSettings noSurfaces = stainsim::oneWallPattern(5, 1);
    noSurfaces.surfaces.clear();
    PatternSettings unreachable = stainsim::oneWallPattern(3, 1);
    // No flight can be accepted here, so the simulator has to give up after a bounded number of
    // tries; one that retried until it had three stains would hang this test.
    unreachable.maxPathLength = 0.05; // the wall is 1 m away
    EXPECT_TRUE(stainsim::simulatePattern(noDrops).empty());
    EXPECT_TRUE(stainsim::simulatePattern(negative).empty());
    EXPECT_TRUE(stainsim::simulatePattern(noSurfaces).empty());
    EXPECT_TRUE(stainsim::simulatePattern(unreachable).empty());
}

} // namespace
