// The pairs of drops that the all-to-all origin estimate hands to the
// closest-approach search, each with its seed.
#pragma once

#include <osg/Vec3f>

#include <vector>

class Drop;

namespace testsupport {

struct SeededPair {
    const Drop* first = nullptr;
    const Drop* second = nullptr;
    osg::Vec3f seed; // m, the point of the first drop's straight line nearest to the second's
};

// Every ordered pair of distinct drops in list order (first the outer loop),
// with the straight lines through the stains along the unit velocities, as the
// all-to-all estimate forms them. The angle test is not applied: nearly
// parallel pairs are included, their seeds possibly not finite.
std::vector<SeededPair> allOrderedPairs(const std::vector<Drop*>& drops);

} // namespace testsupport
