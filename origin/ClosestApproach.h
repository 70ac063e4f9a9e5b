// Where two back-traced trajectories come closest: closest points of lines and
// the local descent over segment pairs.
#pragma once

#include <osg/Array>
#include <osg/Vec3f>

#include <vector>

// The point c1 of line 1 (through p1 along d1) nearest to line 2, and the point
// c2 of line 2 nearest to line 1. The lines are infinite, so the points may lie
// outside the segments that define them. Parallel lines, or a direction of
// zero length, give points that are not finite.
void closestLinePoints(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2, const osg::Vec3f& d2,
                       osg::Vec3f& c1, osg::Vec3f& c2);

namespace approach {

// Squared distance (m²) that stands for "no result"; a true squared distance
// this large or larger is never preferred to it.
constexpr float kNoResult = 100000.0f;

// The start segment of a trajectory for a seed at distance `reach` (m) from the
// first drop's stain: walking k = 1, 2, ... and summing the lengths of the
// segments k - 1, the first k whose sum exceeds the reach gives segment k - 1;
// 0 when the sum never does. The walk as it reads, point by point.
int walkStartSegment(const osg::Vec3Array& points, float reach);

// The same start segment, looked up in the running sums of a trajectory (its
// entry k - 1 holds the sum after segment k - 1; entries from
// `firstNotANumber` on are not numbers and never exceed the reach). Equal to
// walkStartSegment on the points the sums were made from.
int lookUpStartSegment(const std::vector<float>& cumulativeLengths, size_t firstNotANumber, float reach);

} // namespace approach
