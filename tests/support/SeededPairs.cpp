#include "tests/support/SeededPairs.h"

#include "origin/pairs/ClosestApproach.h"
#include "dataset/Drop.h"

namespace testsupport {

namespace {

osg::Vec3f unitOf(osg::Vec3f v)
{
    v.normalize();
    return v;
}

} // namespace

std::vector<SeededPair> allOrderedPairs(const std::vector<Drop*>& drops)
{
    std::vector<SeededPair> pairs;
    pairs.reserve(drops.size() * drops.size());
    for (const Drop* a : drops) {
        for (const Drop* b : drops) {
            if (a == b) continue;
            // The seed formula is the first closest point of the two lines.
            osg::Vec3f onA;
            osg::Vec3f onB;
            closestLinePoints(a->position, unitOf(a->velocity), b->position, unitOf(b->velocity), onA, onB);
            pairs.push_back({a, b, onA});
        }
    }
    return pairs;
}

} // namespace testsupport
