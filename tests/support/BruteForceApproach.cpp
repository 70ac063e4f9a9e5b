/*
 * Scans the whole grid of segment pairs for the smallest squared distance, then works out the
 * closest points for the winning pair alone.
 */
#include "tests/support/BruteForceApproach.h"

#include "origin/pairs/ClosestApproach.h"
#include "dataset/Drop.h"

#include <cmath>

namespace testsupport {

BruteForceApproach bruteForceApproach(const Drop& a, const Drop& b)
{
    BruteForceApproach best;
    const int segmentsA = static_cast<int>(a.points->size()) - 1;
    const int segmentsB = static_cast<int>(b.points->size()) - 1;
    float minimum = approach::kNoResult;
    for (int i = 0; i < segmentsA; ++i) {
        for (int j = 0; j < segmentsB; ++j) {
            const float value = a.segmentDistanceSquared(b, i, j);
            // Tested before the minimum changes: values 3, 3, 2 clear the flag at the second 3 and
            // set it again at 2.
            if (value == minimum) best.unique = false;
            // The negated form also skips NaN, which a plain >= would let through.
            if (!(value < minimum)) continue;
            minimum = value;
            best.i = i;
            best.j = j;
            best.unique = true;
        }
    }
    if (best.i < 0) return best;

    const osg::Vec3f& a0 = (*a.points)[best.i];
    const osg::Vec3f& b0 = (*b.points)[best.j];
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a0, (*a.points)[best.i + 1] - a0, b0, (*b.points)[best.j + 1] - b0, c1, c2);
    best.point = (c1 + c2) * 0.5f;
    best.distance = std::sqrt(minimum);
    return best;
}

} // namespace testsupport
