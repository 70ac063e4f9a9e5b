/*
 * Builds drops on a wall that start towards one source, splits them into the two sides about it,
 * and pairs drops up with seeds for the closest-approach search. Both jobs use straight lines
 * along unit velocities, so the speed of a drop does not affect its seed.
 */
#include "ScenarioBuilders.h"

#include "ClosestApproach.h"
#include "Drop.h"
#include "Gorix.h"
#include "DropBuilders.h"

#include <random>

namespace testsupport {

namespace {

osg::Vec3f unitOf(osg::Vec3f v)
{
    v.normalize();
    return v;
}

void splitAtSource(Gorix& dataset, const osg::Vec3f& source)
{
    // Both lists are rebuilt from all drops, so calling again on a filled dataset enters no drop
    // twice.
    dataset.upperHalfDrops.clear();
    dataset.lowerHalfDrops.clear();
    for (Drop* drop : dataset.drops)
        (drop->position.y() >= source.y() ? dataset.upperHalfDrops : dataset.lowerHalfDrops).push_back(drop);
}

} // namespace

void addConvergingDrops(Gorix& dataset, const ConvergingPattern& pattern)
{
    std::mt19937 random(pattern.seed);
    std::uniform_real_distribution<float> across(-pattern.halfWidth, pattern.halfWidth);
    std::uniform_real_distribution<float> upDown(-pattern.halfHeight, pattern.halfHeight);
    for (int n = 0; n < pattern.dropCount; ++n) {
        const float y = across(random);
        const float z = upDown(random);
        const osg::Vec3f stain(0.0f, pattern.source.y() + y, pattern.source.z() + z);
        DropSpec spec;
        spec.position = stain;
        spec.velocity = unitOf(pattern.source - stain) * pattern.speed;
        addDrop(dataset, spec);
    }
    splitAtSource(dataset, pattern.source);
}

// Both (a, b) and (b, a) are listed because the seed lies on the first drop's line: 100 drops give
// 9900 pairs.
std::vector<SeededPair> allOrderedPairs(const std::vector<Drop*>& drops)
{
    std::vector<SeededPair> pairs;
    pairs.reserve(drops.size() * drops.size());
    for (const Drop* a : drops) {
        for (const Drop* b : drops) {
            if (a == b) continue;
            osg::Vec3f onA;
            osg::Vec3f onB;
            closestLinePoints(a->position, unitOf(a->velocity), b->position, unitOf(b->velocity), onA, onB);
            pairs.push_back({a, b, onA});
        }
    }
    return pairs;
}

} // namespace testsupport
