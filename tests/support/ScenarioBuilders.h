// Scenarios made in code for the tests and the benchmarks: drops whose stains
// lie on a wall and whose back-traced flights head for one blood source.
//
// Units: metres, m/s. z points up.
#pragma once

#include <osg/Vec3f>

#include <vector>

class Drop;
class Gorix;

namespace testsupport {

// A converging pattern: stains scattered over the wall x = 0 within a window
// around the source's height, each drop started straight at the source.
// Gravity bends the back-traced flights below the straight lines, so pairs of
// trajectories come close near the source without meeting exactly.
struct ConvergingPattern {
    int dropCount = 100;
    unsigned seed = 1;
    osg::Vec3f source{1.0f, 0.2f, 1.2f}; // m, in front of the wall
    float speed = 6.0f;                  // m/s, start speed of every drop (the velocity slider's default)
    float halfWidth = 0.8f;              // m, stains within source.y ± halfWidth
    float halfHeight = 0.6f;             // m, stains within source.z ± halfHeight
};

// Adds `pattern.dropCount` unmeasured drops of the fixed stain with the
// dataset's length limit (testsupport::addDrop; deterministic for a pattern,
// seed included), computes their trajectories and assigns every drop of the dataset to a side: stains at or right of the
// source (y >= source.y) to the upper side, the others to the lower. Runs no
// origin estimate. A drop count of 0 or less adds nothing.
void addConvergingDrops(Gorix& dataset, const ConvergingPattern& pattern);

// Every ordered pair of distinct drops, each with the seed that the all-to-all
// origin estimate would hand to the closest-approach search (the point of the
// first drop's straight line nearest to the second's).
struct SeededPair {
    const Drop* first = nullptr;
    const Drop* second = nullptr;
    osg::Vec3f seed; // m
};
std::vector<SeededPair> allOrderedPairs(const std::vector<Drop*>& drops);

} // namespace testsupport
