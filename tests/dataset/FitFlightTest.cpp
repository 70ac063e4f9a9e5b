// The origin fit's traces of a drop's flight: the same flight as the drop's
// own trajectory, and the point of it nearest to a target.
#include "tests/support/PluginFixture.h"

#include "dataset/FitDrops.h"
#include "drop/FitFlight.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <limits>

namespace {

// The point of the polyline nearest to `target`, by testing every segment.
osg::Vec3d nearestOnPolyline(const osg::Vec3Array& points, const osg::Vec3d& target)
{
    // The polyline must have at least one point. With exactly one, the loop does not run and that
    // point is the answer.
    osg::Vec3d best(points.front());
    double bestSquared = (target - best).length2();
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const osg::Vec3d a(points[k]);
        const osg::Vec3d ab = osg::Vec3d(points[k + 1]) - a;
        // The product of two vectors is their dot product, so s is the foot of the perpendicular
        // as a fraction of the segment, held to its ends. With a at the origin, ab = (2, 0, 0) and
        // the target (3, 1, 0), 6 / 4 = 1.5 becomes 1 and p is the segment's end. A segment of
        // zero length takes s = 0 to avoid a division by zero.
        const double s = ab.length2() > 0.0 ? std::clamp(((target - a) * ab) / ab.length2(), 0.0, 1.0) : 0.0;
        const osg::Vec3d p = a + ab * s;
        if ((target - p).length2() < bestSquared) {
            bestSquared = (target - p).length2();
            best = p;
        }
    }
    return best;
}

class FitFlightTest : public testsupport::PluginFixture {};

TEST_F(FitFlightTest, TheNearestPointIsTheNearestPointOfTheDropsOwnTrajectory)
{
    // The two file types give different flights: in a DXF file the drops get a fixed size and the
    // slider's speed.
    for (const char* name : {"wall.nfix", "wall.gorixdxf"}) {
        SCOPED_TRACE(name);
        stainsim::PatternSettings pattern = stainsim::wallAndFloorPattern(12, 9);
        ASSERT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stainsim::simulatePattern(pattern)));
        Gorix* dataset = open(scratch.pathOf(name));
        // The index k below is used for both lists, so this relies on one fit drop for each drop
        // of the dataset, in the same order.
        const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, originfit::FitNoise(), true);
        for (size_t k = 0; k < drops.size(); ++k) {
            const osg::Vec3Array& points = *dataset->drops[k]->points;
            ASSERT_GE(points.size(), 20u);
            // Targets beside the flight near its start, its middle and its end, and the source.
            for (const osg::Vec3d& target :
                 {osg::Vec3d(points[5]) + osg::Vec3d(0.0, 0.03, 0.02), osg::Vec3d(points[points.size() / 2]) +
                  osg::Vec3d(0.02, -0.04, 0.0), osg::Vec3d(points.back()) + osg::Vec3d(0.0, 0.0, 0.05), pattern.source}) {
                const originfit::ClosestOnFlight nearest = originfit::closestPointOnFlight(drops[k].flight, target);
                ASSERT_TRUE(nearest.valid);
                // The trace and the stored trajectory are computed separately, so they need agree
                // only to 0.1 mm. The distance and the tangent are checked against their own
                // result and must hold almost to rounding.
                EXPECT_LT((nearest.point - nearestOnPolyline(points, target)).length(), 1e-4) << "drop " << k;
                EXPECT_NEAR(nearest.distance, (nearest.point - target).length(), 1e-12);
                EXPECT_NEAR(nearest.tangent.length(), 1.0, 1e-12);
            }
        }
        // Unloaded before the next file is opened, so the second round does not run beside the
        // first pattern.
        plugin->unloadDataset(scratch.pathOf(name).c_str());
    }
}

// Targets all around each flight, as far off as a few decimetres: on the
// inner side of a curved flight the distance falls, rises and falls again,
// so a trace that stops too early while it recedes misses the nearer point.
TEST_F(FitFlightTest, TheNearestPointHoldsForTargetsAllAroundTheFlight)
{
    stainsim::PatternSettings pattern = stainsim::wallAndFloorPattern(12, 9);
    ASSERT_TRUE(stainsim::writeStainFile(scratch.pathOf("wall.nfix"), stainsim::simulatePattern(pattern)));
    Gorix* dataset = open(scratch.pathOf("wall.nfix"));
    const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, originfit::FitNoise(), true);
    // Used on each axis, which makes 5 × 5 × 5 = 125 targets for each flight, among them the
    // middle point itself.
    const double offsets[] = {-0.6, -0.3, 0.0, 0.3, 0.6}; // m
    for (size_t k = 0; k < drops.size(); ++k) {
        const osg::Vec3Array& points = *dataset->drops[k]->points;
        ASSERT_GE(points.size(), 20u);
        const osg::Vec3d middle(points[points.size() / 2]);
        for (double dx : offsets)
            for (double dy : offsets)
                for (double dz : offsets) {
                    const osg::Vec3d target = middle + osg::Vec3d(dx, dy, dz);
                    const originfit::ClosestOnFlight nearest = originfit::closestPointOnFlight(drops[k].flight, target);
                    ASSERT_TRUE(nearest.valid);
                    // Distances are compared here and not points: where two stretches of a curved
                    // flight are almost equally near, a tiny difference can switch the nearest
                    // point from one to the other while the distance hardly changes.
                    const double expected = (nearestOnPolyline(points, target) - target).length();
                    EXPECT_NEAR(nearest.distance, expected, 1e-4)
                        << "drop " << k << ", target offset " << dx << " " << dy << " " << dz;
                }
    }
}

TEST_F(FitFlightTest, ACutOffTellsWhenTheFlightMayComeCloserBeyondIt)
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
    // After 0.5 m of path the flight is still about 1 m short of the target at x = 1.5, so it may
    // yet come closer and the result must say that it was cut.
    const originfit::ClosestOnFlight cut = originfit::closestPointOnFlight(start, target, 0.5);
    EXPECT_FALSE(whole.cutShort);
    EXPECT_TRUE(cut.cutShort);
    EXPECT_NEAR(cut.pathLength, 0.5, 0.02);
    // This cut lies 0.1 m past the nearest point, where the flight is already receding. It must
    // not count as cut short, and the point must equal that of the uncut trace exactly.
    const originfit::ClosestOnFlight beyond = originfit::closestPointOnFlight(start, target, whole.pathLength + 0.1);
    EXPECT_FALSE(beyond.cutShort);
    EXPECT_EQ(beyond.point, whole.point);
}

TEST_F(FitFlightTest, AFlightWithoutSpeedOrLengthIsItsStain)
{
    originfit::FlightStart start;
    start.position = osg::Vec3d(0.0, 0.5, 1.0);
    start.velocity = osg::Vec3d(0.0, 0.0, 0.0);
    start.lengthLimit = 2.0;
    // Without a speed the result is not valid, yet its point and distance are still filled in: the
    // stain, which lies 1 m from the target along x.
    const originfit::ClosestOnFlight resting = originfit::closestPointOnFlight(start, osg::Vec3d(1.0, 0.5, 1.0));
    EXPECT_FALSE(resting.valid);
    EXPECT_EQ(resting.point, start.position);
    EXPECT_DOUBLE_EQ(resting.distance, 1.0);

    // NaN needs a case of its own, because it compares false with everything and can slip past a
    // test for zero speed.
    start.velocity = osg::Vec3d(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    EXPECT_FALSE(originfit::closestPointOnFlight(start, osg::Vec3d()).valid);

    start.velocity = osg::Vec3d(5.0, 0.0, 0.0);
    // With a speed but no length the result is valid: the stain itself, with the unit direction of
    // the velocity as tangent, so (5, 0, 0) gives (1, 0, 0).
    start.lengthLimit = 0.0;
    const originfit::ClosestOnFlight stainOnly = originfit::closestPointOnFlight(start, osg::Vec3d(1.0, 0.5, 1.0));
    EXPECT_TRUE(stainOnly.valid);
    EXPECT_EQ(stainOnly.point, start.position);
    EXPECT_EQ(stainOnly.tangent, osg::Vec3d(1.0, 0.0, 0.0));
}

} // namespace
