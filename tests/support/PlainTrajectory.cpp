/*
 * Builds trajectories from bare point lists and runs the optimised pair search and the plainly
 * written one on the same input. The optimised search is given a view that carries the running
 * path sums; the plain one gets only a copy of the view's points.
 */
#include "tests/support/PlainTrajectory.h"

#include "tests/support/PlainClosestApproach.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace testsupport {
namespace {

// Identical bits; any two numbers that are not numbers count as the same (the
// bits of a NaN depend on the order in which the hardware met its operands).
bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }
// Goes coordinate by coordinate, so a NaN matches a NaN in the same place whatever its bits, while
// the other coordinates must still agree exactly; 0 and -0 differ.
bool sameBits(const osg::Vec3f& p, const osg::Vec3f& q)
{
    return sameBits(p.x(), q.x()) && sameBits(p.y(), q.y()) && sameBits(p.z(), q.z());
}

std::vector<osg::Vec3f> pathOf(const approach::TrajectoryView& view)
{
    return std::vector<osg::Vec3f>(view.points, view.points + view.pointCount);
}

} // namespace

PlainTrajectory trajectoryAlong(const std::vector<osg::Vec3f>& path)
{
    PlainTrajectory trajectory;
    trajectory.points->assign(path.begin(), path.end());
    plain::RunningSums running = plain::runningSums(path);
    trajectory.pathSums = std::move(running.sums);
    trajectory.firstNotANumber = running.firstNotANumber;
    return trajectory;
}

PlainTrajectory straightTrajectory(const osg::Vec3f& from, const osg::Vec3f& to, int segments)
{
    std::vector<osg::Vec3f> path;
    // The bound is inclusive because 4 segments need 5 points, at fractions 0, 0.25, 0.5, 0.75 and
    // 1. Each is formed from the ends, so rounding does not build up along the line.
    for (int k = 0; k <= segments; ++k)
        path.push_back(from + (to - from) * (static_cast<float>(k) / static_cast<float>(segments)));
    return trajectoryAlong(path);
}

::testing::AssertionResult searchesAlike(const approach::TrajectoryView& a, const approach::TrajectoryView& b,
                                         const osg::Vec3f& seed)
{
    // Each search overwrites its point in place, so each needs its own copy of the seed.
    osg::Vec3f optimised = seed;
    osg::Vec3f plainPoint = seed;
    const float optimisedResult = approach::trajectoryIntersection(a, b, optimised);
    const float plainResult = plain::trajectoryIntersection(pathOf(a), pathOf(b), plainPoint);
    if (sameBits(optimisedResult, plainResult) && sameBits(optimised, plainPoint)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "result " << optimisedResult << " vs " << plainResult << ", point ("
                                         << optimised.x() << ", " << optimised.y() << ", " << optimised.z()
                                         << ") vs (" << plainPoint.x() << ", " << plainPoint.y() << ", "
                                         << plainPoint.z() << ")";
}

} // namespace testsupport
