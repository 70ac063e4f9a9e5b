// The closest approach of two trajectories found by testing every segment
// pair: the reference that the local descent of Drop::trajectoryIntersection
// is measured and checked against.
#pragma once

#include <osg/Vec3f>

class Drop;

namespace testsupport {

struct BruteForceApproach {
    float distance = -1.0f; // m; -1 when no cell is below the no-result value
    osg::Vec3f point;       // m, midpoint of the closest approach at the minimum cell
    int i = -1;             // segment of the first trajectory at the minimum (first in row order)
    int j = -1;             // segment of the second trajectory at the minimum
    bool unique = false;    // no other cell has the minimum's value
};

// Evaluates a.segmentDistanceSquared(b, i, j) for every segment pair and keeps
// the smallest value below approach::kNoResult (values that are not numbers
// never count). Trajectories of fewer than two points give distance -1.
BruteForceApproach bruteForceApproach(const Drop& a, const Drop& b);

} // namespace testsupport
