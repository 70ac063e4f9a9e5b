// The origin fit's traces of a drop's flight: the same flight as the drop's
// own trajectory (flight::traceBack from the same start), and the point of it
// nearest to a target.
#include "drop/FitFlight.h"
#include "drop/Flight.h"
#include "sim/PatternSimulator.h"
#include "tests/support/FitDropBuilders.h"

#include <gtest/gtest.h>
#include <osg/Array>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// The point of the polyline nearest to `target`, by testing every segment.
osg::Vec3d nearestOnPolyline(const osg::Vec3Array& points, const osg::Vec3d& target)
{
    osg::Vec3d best(points.front());
    double bestSquared = (target - best).length2();
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const osg::Vec3d a(points[k]);
        const osg::Vec3d ab = osg::Vec3d(points[k + 1]) - a;
        const double s = ab.length2() > 0.0 ? std::clamp(((target - a) * ab) / ab.length2(), 0.0, 1.0) : 0.0;
        const osg::Vec3d p = a + ab * s;
        if ((target - p).length2() < bestSquared) {
            bestSquared = (target - p).length2();
            best = p;
        }
    }
    return best;
}

// The fit's drops of a simulated pattern, with the length limit of a new
// dataset's slider (2 m).
std::vector<originfit::FitDrop> dropsOf(const stainsim::PatternSettings& pattern, testsupport::StainRecord record)
{
    return testsupport::fitDropsOfStains(stainsim::simulatePattern(pattern), record, originfit::FitNoise(), 6.0, 2.0);
}

// The trajectory a drop traces from the fit drop's start: the same stain,
// velocity, drop, fluid, limit and floor in single precision.
osg::ref_ptr<osg::Vec3Array> trajectoryOf(const originfit::FlightStart& flight)
{
    flight::TraceStart start;
    start.position = osg::Vec3f(flight.position);
    start.velocity = osg::Vec3f(flight.velocity);
    start.lengthLimit = static_cast<float>(flight.lengthLimit);
    start.floorHeight = static_cast<float>(flight.floorHeight);
    start.airResistance = flight.airResistance;
    start.ignoreUpward = false;
    start.diameter = flight.diameter;
    start.density = flight.density;
    start.surfaceTension = flight.surfaceTension;
    start.recordVelocities = false;
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec3Array> velocities = new osg::Vec3Array;
    std::vector<float> pathSums;
    flight::traceBack(start, *points, *colors, *velocities, pathSums);
    return points;
}

TEST(FitFlight, TheNearestPointIsTheNearestPointOfTheDropsOwnTrajectory)
{
    const stainsim::PatternSettings pattern = stainsim::wallAndFloorPattern(12, 9);
    for (const testsupport::StainRecord record : {testsupport::StainRecord::speeds, testsupport::StainRecord::leadLines}) {
        SCOPED_TRACE(record == testsupport::StainRecord::speeds ? "speeds" : "lead lines");
        const std::vector<originfit::FitDrop> drops = dropsOf(pattern, record);
        for (size_t k = 0; k < drops.size(); ++k) {
            const osg::ref_ptr<osg::Vec3Array> trajectory = trajectoryOf(drops[k].flight);
            const osg::Vec3Array& points = *trajectory;
            ASSERT_GE(points.size(), 20u);
            // Targets beside the flight near its start, its middle and its end, and the source.
            for (const osg::Vec3d& target :
                 {osg::Vec3d(points[5]) + osg::Vec3d(0.0, 0.03, 0.02), osg::Vec3d(points[points.size() / 2]) +
                  osg::Vec3d(0.02, -0.04, 0.0), osg::Vec3d(points.back()) + osg::Vec3d(0.0, 0.0, 0.05), pattern.source}) {
                const originfit::ClosestOnFlight nearest = originfit::closestPointOnFlight(drops[k].flight, target);
                ASSERT_TRUE(nearest.valid);
                EXPECT_LT((nearest.point - nearestOnPolyline(points, target)).length(), 1e-4) << "drop " << k;
                EXPECT_NEAR(nearest.distance, (nearest.point - target).length(), 1e-12);
                EXPECT_NEAR(nearest.tangent.length(), 1.0, 1e-12);
            }
        }
    }
}

// Targets all around each flight, as far off as a few decimetres: on the
// inner side of a curved flight the distance falls, rises and falls again,
// so a trace that stops too early while it recedes misses the nearer point.
TEST(FitFlight, TheNearestPointHoldsForTargetsAllAroundTheFlight)
{
    const std::vector<originfit::FitDrop> drops =
        dropsOf(stainsim::wallAndFloorPattern(12, 9), testsupport::StainRecord::speeds);
    const double offsets[] = {-0.6, -0.3, 0.0, 0.3, 0.6}; // m
    for (size_t k = 0; k < drops.size(); ++k) {
        const osg::ref_ptr<osg::Vec3Array> trajectory = trajectoryOf(drops[k].flight);
        const osg::Vec3Array& points = *trajectory;
        ASSERT_GE(points.size(), 20u);
        const osg::Vec3d middle(points[points.size() / 2]);
        for (double dx : offsets)
            for (double dy : offsets)
                for (double dz : offsets) {
                    const osg::Vec3d target = middle + osg::Vec3d(dx, dy, dz);
                    const originfit::ClosestOnFlight nearest = originfit::closestPointOnFlight(drops[k].flight, target);
                    ASSERT_TRUE(nearest.valid);
                    const double expected = (nearestOnPolyline(points, target) - target).length();
                    EXPECT_NEAR(nearest.distance, expected, 1e-4)
                        << "drop " << k << ", target offset " << dx << " " << dy << " " << dz;
                }
    }
}

TEST(FitFlight, ACutOffTellsWhenTheFlightMayComeCloserBeyondIt)
{
    originfit::FlightStart start;
    start.position = osg::Vec3d(0.0, 0.0, 1.0);
    start.velocity = osg::Vec3d(8.0, 0.0, 0.0);
    start.diameter = 0.002;
    start.density = 1055.0;
    start.surfaceTension = 0.06;
    start.lengthLimit = 2.0;
    const osg::Vec3d target(1.5, 0.0, 0.9);
    const originfit::ClosestOnFlight whole = originfit::closestPointOnFlight(start, target);
    const originfit::ClosestOnFlight cut = originfit::closestPointOnFlight(start, target, 0.5);
    EXPECT_FALSE(whole.cutShort);
    EXPECT_TRUE(cut.cutShort);
    EXPECT_NEAR(cut.pathLength, 0.5, 0.02);
    const originfit::ClosestOnFlight beyond = originfit::closestPointOnFlight(start, target, whole.pathLength + 0.1);
    EXPECT_FALSE(beyond.cutShort);
    EXPECT_EQ(beyond.point, whole.point);
}

TEST(FitFlight, AFlightWithoutSpeedOrLengthIsItsStain)
{
    originfit::FlightStart start;
    start.position = osg::Vec3d(0.0, 0.5, 1.0);
    start.velocity = osg::Vec3d(0.0, 0.0, 0.0);
    start.lengthLimit = 2.0;
    const originfit::ClosestOnFlight resting = originfit::closestPointOnFlight(start, osg::Vec3d(1.0, 0.5, 1.0));
    EXPECT_FALSE(resting.valid);
    EXPECT_EQ(resting.point, start.position);
    EXPECT_DOUBLE_EQ(resting.distance, 1.0);

    start.velocity = osg::Vec3d(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    EXPECT_FALSE(originfit::closestPointOnFlight(start, osg::Vec3d()).valid);

    start.velocity = osg::Vec3d(5.0, 0.0, 0.0);
    start.lengthLimit = 0.0;
    const originfit::ClosestOnFlight stainOnly = originfit::closestPointOnFlight(start, osg::Vec3d(1.0, 0.5, 1.0));
    EXPECT_TRUE(stainOnly.valid);
    EXPECT_EQ(stainOnly.point, start.position);
    EXPECT_EQ(stainOnly.tangent, osg::Vec3d(1.0, 0.0, 0.0));
}

} // namespace
