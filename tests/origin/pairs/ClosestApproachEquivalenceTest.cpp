// The closest-approach search as it runs (start segments looked up in the
// running path sums, neighbour values carried over between descent steps)
// against the search written out plainly: walks along the points and seven
// cells evaluated afresh at every step. Both must agree bit for bit, also on
// trajectories with points that are not finite and segments of zero length.
// The same on the drops of flown patterns: tests/dataset/FlownTrajectoryEquivalenceTest.cpp.
#include "origin/pairs/ClosestApproach.h"
#include "tests/support/CellPaths.h"
#include "tests/support/PlainClosestApproach.h"
#include "tests/support/PlainTrajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace testsupport::plain;
using testsupport::PlainTrajectory;
using testsupport::searchesAlike;
using testsupport::trajectoryAlong;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Random trajectories -----------------------------------------------------

// Identical bits; any two numbers that are not numbers count as the same (the
// bits of a NaN depend on the order in which the hardware met its operands).
bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }

// A wandering polyline of 0 to 40 points with the oddities a trajectory can
// hold: repeated points, points that are not finite, huge and tiny steps.
std::vector<osg::Vec3f> randomPath(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 99);
    const int n = count(random);
    std::vector<osg::Vec3f> path;
    osg::Vec3f p(unit(random), unit(random), 1.0f + unit(random));
    for (int k = 0; k < n; ++k) {
        path.push_back(p);
        const int roll = kind(random);
        const osg::Vec3f direction(unit(random), unit(random), unit(random));
        if (roll < 65) p += direction * 0.05f;
        else if (roll < 75) continue; // zero-length segment
        else if (roll < 80) p.x() = kNaN;
        else if (roll < 84) p.y() = (roll % 2 ? kInf : -kInf);
        else if (roll < 88) p += direction * 1e30f;
        else if (roll < 92) p += direction * 1e-7f;
        else p = osg::Vec3f(unit(random), unit(random), 1.0f + unit(random)); // jump back near the start
    }
    return path;
}

// A reach as the search forms it, and the awkward ones: 0, beyond every path,
// infinite and not a number.
float randomReach(std::mt19937& random)
{
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> length(0.0f, 2.5f);
    switch (kind(random)) {
    case 0: return 0.0f;
    case 1: return 1e6f;
    case 2: return kInf;
    case 3: return kNaN;
    default: return length(random);
    }
}

osg::Vec3f randomSeed(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 19);
    const int roll = kind(random);
    if (roll == 0) return osg::Vec3f(kNaN, kNaN, kNaN); // parallel straight lines
    if (roll == 1) return osg::Vec3f(kInf, 0.0f, 0.0f);
    return osg::Vec3f(2.0f * unit(random), 2.0f * unit(random), 1.0f + 2.0f * unit(random));
}

TEST(StartSegmentLookUp, FindsTheSegmentOfThePlainWalk)
{
    std::mt19937 random(7);
    int lookUps = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<osg::Vec3f> path = randomPath(random);
        const osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array(path.begin(), path.end());
        const RunningSums running = runningSums(path);
        for (int r = 0; r < 8; ++r) {
            const float reach = randomReach(random);
            const int walked = walk(path, reach);
            ASSERT_EQ(approach::walkStartSegment(*points, reach), walked) << "trial " << trial << " reach " << reach;
            ASSERT_EQ(approach::lookUpStartSegment(running.sums, running.firstNotANumber, reach), walked)
                << "trial " << trial << " reach " << reach;
            ++lookUps;
        }
    }
    EXPECT_EQ(lookUps, 24000);
}

// The same searches on every cell path.
class ClosestApproachPathEquivalenceTest : public ::testing::TestWithParam<approach::CellPath> {};

TEST_P(ClosestApproachPathEquivalenceTest, RandomTrajectoriesGiveTheSameResultAndPoint)
{
    const testsupport::CellPathScope cells(GetParam());
    std::mt19937 random(11);
    int successes = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const PlainTrajectory a = trajectoryAlong(randomPath(random));
        const PlainTrajectory b = trajectoryAlong(randomPath(random));
        for (int s = 0; s < 4; ++s) {
            osg::Vec3f seed = randomSeed(random);
            ASSERT_TRUE(searchesAlike(a.view(), b.view(), seed)) << "trial " << trial;
            if (approach::trajectoryIntersection(a.view(), b.view(), seed) >= 0.0f) ++successes;
        }
    }
    EXPECT_GT(successes, 1000) << "too few searches succeeded to compare the descents";
}

INSTANTIATE_TEST_SUITE_P(CellPaths, ClosestApproachPathEquivalenceTest,
                         ::testing::ValuesIn(testsupport::availableCellPaths()),
                         [](const ::testing::TestParamInfo<approach::CellPath>& info) {
                             return testsupport::cellPathTestName(info.param);
                         });

TEST(ClosestApproachEquivalence, SegmentDistancesAgreeInsideAndOutsideTheTrajectories)
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int> index(-3, 43);
    for (int trial = 0; trial < 500; ++trial) {
        const PlainTrajectory a = trajectoryAlong(randomPath(random));
        const PlainTrajectory b = trajectoryAlong(randomPath(random));
        for (int c = 0; c < 20; ++c) {
            const int i = index(random);
            const int j = index(random);
            const float optimised = approach::segmentDistanceSquared(a.view(), b.view(), i, j);
            const float plain = segmentDistanceSquared(a.path(), b.path(), i, j);
            ASSERT_TRUE(sameBits(optimised, plain))
                << "trial " << trial << " cell (" << i << ", " << j << "): " << optimised << " vs " << plain;
        }
    }
}

} // namespace
