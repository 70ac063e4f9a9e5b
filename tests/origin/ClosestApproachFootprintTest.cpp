// The footprint of a closest-approach search is all it depends on: a search
// from the same seed on trajectories changed only past the footprint's last
// points — cut short, lengthened, bent — that starts at the same segments
// gives the same distance and the same point, bit for bit.
#include "origin/ClosestApproach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Path {
    std::vector<osg::Vec3f> points;
    std::vector<float> sums;

    // The running sums of the points, as a trajectory update makes them.
    void sumUp()
    {
        sums.clear();
        float sum = 0.0f;
        for (size_t k = 1; k < points.size(); ++k) {
            sum += (points[k] - points[k - 1]).length();
            sums.push_back(sum);
        }
    }
    approach::TrajectoryView view() const
    {
        approach::TrajectoryView path;
        path.points = points.empty() ? nullptr : points.data();
        path.pointCount = points.size();
        path.pathSums = sums.data();
        path.firstNotANumber = sums.size();
        return path;
    }
};

// A bent flight of `count` points of about 2 cm from `start` along `heading`.
Path bentFlight(std::mt19937& random, osg::Vec3f start, osg::Vec3f heading, int count)
{
    std::normal_distribution<float> bend(0.0f, 0.002f);
    Path path;
    path.points.push_back(start);
    for (int k = 1; k < count; ++k) {
        heading += osg::Vec3f(bend(random), bend(random), bend(random) - 0.0005f);
        start += heading;
        path.points.push_back(start);
    }
    path.sumUp();
    return path;
}

// The path changed only after point `keep`: cut to keep + 1 points, or
// lengthened, or with every later point moved.
Path changedAfter(std::mt19937& random, Path path, uint32_t keep, int how)
{
    std::uniform_real_distribution<float> shift(-0.01f, 0.01f);
    const size_t kept = static_cast<size_t>(keep) + 1;
    if (how == 0) path.points.resize(std::min(path.points.size(), kept));
    if (how == 1) {
        for (int k = 0; k < 20; ++k) path.points.push_back(path.points.back() + osg::Vec3f(0.02f, shift(random), 0.0f));
    }
    if (how == 2) {
        for (size_t k = kept; k < path.points.size(); ++k)
            path.points[k] += osg::Vec3f(shift(random), shift(random), shift(random));
    }
    path.sumUp();
    return path;
}

TEST(ClosestApproachFootprint, ChangesPastItLeaveTheResultBitForBit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const Path a = bentFlight(random, {0.0f, spread(random), 1.0f}, {0.02f, 0.005f * spread(random), 0.01f}, 120);
        const Path b = bentFlight(random, {0.0f, 0.6f + spread(random), 1.1f}, {0.02f, -0.01f, 0.008f}, 120);
        const osg::Vec3f seed(1.0f + spread(random), 0.3f + spread(random), 1.5f + spread(random));

        osg::Vec3f point = seed;
        approach::SearchFootprint footprint;
        const float distance = approach::trajectoryIntersection(a.view(), b.view(), point, &footprint);
        osg::Vec3f plain = seed;
        ASSERT_EQ(approach::trajectoryIntersection(a.view(), b.view(), plain), distance) << "the footprint changes the search";

        for (int how = 0; how < 3; ++how) {
            const bool changeA = (trial + how) % 2 == 0;
            const uint32_t last = changeA ? footprint.lastPointA : footprint.lastPointB;
            if (last == approach::SearchFootprint::kWholePath) continue;
            const Path changedA = changeA ? changedAfter(random, a, last, how) : a;
            const Path changedB = changeA ? b : changedAfter(random, b, last, how);
            int startA = 0;
            int startB = 0;
            approach::startSegments(changedA.view(), changedB.view(), seed, startA, startB);
            if (startA != footprint.startA || startB != footprint.startB) continue;
            osg::Vec3f again = seed;
            const float distanceAgain = approach::trajectoryIntersection(changedA.view(), changedB.view(), again);
            ASSERT_EQ(std::memcmp(&distanceAgain, &distance, sizeof distance), 0) << "trial " << trial << " how " << how;
            ASSERT_EQ(std::memcmp(&again, &point, sizeof point), 0) << "trial " << trial << " how " << how;
            ++compared;
        }
    }
    EXPECT_GT(compared, 3000) << "too few changes kept the start segments to test anything";
}

} // namespace
