// The closest-approach search written out as its algorithm reads, for tests
// that hold the optimised search to it: walks along the points from the
// first, and the seven cells of the neighbourhood evaluated afresh at every
// descent step.
#pragma once

#include <osg/Vec3f>

#include <cstddef>
#include <vector>

namespace testsupport::plain {

// The points of the two lines nearest to each other (not finite for parallel
// lines or a zero direction).
void closestLinePoints(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2, const osg::Vec3f& d2,
                       osg::Vec3f& c1, osg::Vec3f& c2);
// Squared distance of the lines through segment i of a and segment j of b;
// 100000 when either index names no segment.
float segmentDistanceSquared(const std::vector<osg::Vec3f>& a, const std::vector<osg::Vec3f>& b, int i, int j);
// Segment k - 1 at the first k whose running path sum exceeds the reach; 0
// when none does.
int walk(const std::vector<osg::Vec3f>& points, float reach);
// The closest approach from the seed `point`: distance and midpoint, or -1
// and `point` unchanged.
float trajectoryIntersection(const std::vector<osg::Vec3f>& a, const std::vector<osg::Vec3f>& b, osg::Vec3f& point);

// The running path sums as a trajectory update leaves them: entry k - 1 the
// sum of segments 0 to k - 1; the index of the first that is not a number.
struct RunningSums {
    std::vector<float> sums;
    size_t firstNotANumber = 0;
};
RunningSums runningSums(const std::vector<osg::Vec3f>& points);

} // namespace testsupport::plain
