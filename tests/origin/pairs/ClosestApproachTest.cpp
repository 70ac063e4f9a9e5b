// Where two trajectories come closest: the line geometry and the local descent.
#include "origin/pairs/ClosestApproach.h"
#include "tests/support/PlainTrajectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using testsupport::PlainTrajectory;
using testsupport::straightTrajectory;
using testsupport::trajectoryAlong;

// Checks the search for the closest point of two trajectories from the bottom up. Closest points
// of two infinite lines come first, then the segment a search starts at, then the distance of one
// pair of segments, and last trajectoryIntersection, which takes a seed point and returns a
// distance. The seed is passed by reference: on success it is overwritten with the point midway
// between the trajectories, on failure the result is -1 and the seed stays as it was.
TEST(ClosestLinePoints, SkewLinesMeetAtTheirCommonPerpendicular)
{
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints({0, 0, 0}, {1, 0, 0}, {5, 3, 2}, {0, 0, 1}, c1, c2);
    EXPECT_EQ(c1, osg::Vec3f(5, 0, 0));
    EXPECT_EQ(c2, osg::Vec3f(5, 3, 0));
    closestLinePoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, c1, c2);
    EXPECT_FALSE(std::isfinite(c1.x())) << "parallel lines have no closest points";
}

// Segments of 1, 2 and 3 m: the start segment is the first whose end lies
// strictly farther along the path than the reach; a reach beyond the path
// starts at segment 0.
TEST(StartSegment, IsTheFirstSegmentThatEndsBeyondTheReach)
{
    const std::vector<osg::Vec3f> path = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {4, 2, 0}};
    const osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array(path.begin(), path.end());
    const std::vector<float> sums = {1.0f, 3.0f, 6.0f};
    const std::pair<float, int> cases[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, 1}, {2.9f, 1}, {3.0f, 2}, {5.9f, 2}, {6.0f, 0}, {50.0f, 0}};
    // Both ways of finding the segment, walking the points and looking up the running sums, must
    // agree. Reach 1.0 gives segment 1, since segment 0 ends at exactly 1 m and not beyond it;
    // reach 6.0 equals the whole length, so no segment qualifies and the answer is 0.
    for (const auto& [reach, segment] : cases) {
        EXPECT_EQ(approach::walkStartSegment(*points, reach), segment) << "reach " << reach;
        EXPECT_EQ(approach::lookUpStartSegment(sums, sums.size(), reach), segment) << "reach " << reach;
    }
}

TEST(ClosestApproach, CrossingTrajectoriesMeetAtTheCrossing)
{
    PlainTrajectory a = straightTrajectory({0, 0, 1}, {2, 0, 1}, 20);
    PlainTrajectory b = straightTrajectory({1, -1, 1.05f}, {1, 1, 1.05f}, 20);
    // Twenty segments over 2 m are 0.1 m each, so the crossing at x = 1, y = 0 is the joint of
    // segments 9 and 10 on both trajectories. The pair (9, 10) therefore touches it, at a squared
    // distance of 0.0025.
    EXPECT_NEAR(approach::segmentDistanceSquared(a.view(), b.view(), 9, 10), 0.05f * 0.05f, 1e-6f);
    osg::Vec3f point(1.0f, 0.0f, 1.0f);
    const float distance = approach::trajectoryIntersection(a.view(), b.view(), point);
    EXPECT_NEAR(distance, 0.05f, 1e-5f);
    // Halfway between the heights 1.0 and 1.05.
    EXPECT_NEAR((point - osg::Vec3f(1.0f, 0.0f, 1.025f)).length(), 0.0f, 1e-5f);
}

TEST(ClosestApproach, SegmentIndicesOutsideTheTrajectoryHaveNoDistance)
{
    PlainTrajectory a = straightTrajectory({0, 0, 1}, {2, 0, 1}, 4);
    PlainTrajectory b = straightTrajectory({1, -1, 1}, {1, 1, 1}, 4);
    // Four segments have the indices 0 to 3, so -1 and 4 are the nearest misses, tried on one
    // trajectory at a time.
    for (const auto& cell : {std::pair<int, int>{-1, 0}, {4, 0}, {0, -1}, {0, 4}, {100, 100}})
        EXPECT_EQ(approach::segmentDistanceSquared(a.view(), b.view(), cell.first, cell.second), approach::kNoResult);
}

// Two straight trajectories by their ends and segment counts; aSegments = 0 asks for a single
// point at aFrom.
struct FailureCase {
    const char* name;
    osg::Vec3f aFrom, aTo;
    int aSegments;
    osg::Vec3f bFrom, bTo;
    int bSegments;
};

class ClosestApproachFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClosestApproachFailureTest, ReturnsMinusOneAndKeepsTheSeed)
{
    const FailureCase& c = GetParam();
    PlainTrajectory a = straightTrajectory(c.aFrom, c.aTo, std::max(c.aSegments, 1));
    PlainTrajectory b = straightTrajectory(c.bFrom, c.bTo, c.bSegments);
    // One point makes no segment, so there is nothing to descend on.
    if (c.aSegments == 0) a = trajectoryAlong({c.aFrom});
    osg::Vec3f seed(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(approach::trajectoryIntersection(a.view(), b.view(), seed), -1.0f);
    EXPECT_EQ(seed, osg::Vec3f(0.5f, 0.5f, 0.5f));
}

// In the last case the lines are not parallel and pass each other at x = 0, y = 0, within both
// trajectories, so only the gap of 400 m makes the search fail.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ClosestApproachFailureTest,
    ::testing::Values(FailureCase{"parallel", {0, 0, 0}, {1, 0, 0}, 4, {0, 1, 0}, {1, 1, 0}, 4},
                      FailureCase{"onePoint", {0, 0, 0}, {1, 0, 0}, 0, {0, 1, 0}, {0, 1, 1}, 4},
                      FailureCase{"fartherThan316m", {0, 0, 0}, {1, 0, 0}, 4, {0, 0, 400}, {0, 1, 400}, 4}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ClosestApproach, SeedBeyondTheTrajectoryStartsAtTheFirstSegments)
{
    PlainTrajectory a = straightTrajectory({0, 0, 0}, {1, 0, 0}, 10);
    // B ends 0.2 m above the start of A, so on A the minimum lies in the first segment but on B in
    // the last, and the descent has to travel the length of B to reach it.
    PlainTrajectory b = straightTrajectory({0, 1, 0.2f}, {0, 0, 0.2f}, 10);
    EXPECT_EQ(approach::walkStartSegment(*a.points, 50.0f), 0);
    osg::Vec3f seed(50.0f, 0.0f, 0.0f);
    EXPECT_NEAR(approach::trajectoryIntersection(a.view(), b.view(), seed), 0.2f, 1e-5f);
    EXPECT_NEAR((seed - osg::Vec3f(0, 0, 0.1f)).length(), 0.0f, 1e-5f);
}

TEST(ClosestApproach, DescentFindsTheMinimumDownhillFromTheSeed)
{
    // B comes close to A twice: near x = 0.2 (2 cm) and x = 1.8 (1 cm). A seed
    // near the first approach ends there although the second is closer.
    PlainTrajectory a = straightTrajectory({0, 0, 0}, {2, 0, 0}, 40);
    PlainTrajectory b = straightTrajectory({0.2f, 0.02f, -0.5f}, {0.2f, 0.02f, 0.5f}, 1);
    // The middle segment runs at z = 0.5, at least half a metre from A, and is the ridge that a
    // descent would have to climb to get from one minimum to the other.
    b = trajectoryAlong({{0.2f, 0.02f, -0.5f}, {0.2f, 0.02f, 0.5f}, {1.8f, 0.01f, 0.5f}, {1.8f, 0.01f, -0.5f}});

    osg::Vec3f seed(0.2f, 0.0f, 0.0f);
    EXPECT_NEAR(approach::trajectoryIntersection(a.view(), b.view(), seed), 0.02f, 1e-5f);
    EXPECT_NEAR(seed.x(), 0.2f, 1e-5f);
}

} // namespace
