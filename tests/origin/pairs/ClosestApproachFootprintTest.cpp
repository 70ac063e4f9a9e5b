// The footprint of a closest-approach search is all it depends on: a search
// from the same seed on trajectories changed only past the footprint's last
// points — cut short, lengthened, bent — that starts at the same segments
// gives the same distance and the same point, bit for bit. And a kept search
// resumed on trajectories changed anywhere past their first points gives
// what a search from the start gives, footprint included.
#include "origin/pairs/ClosestApproach.h"
#include "tests/support/CellPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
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

// The searches below run on every cell path.
class ClosestApproachFootprint : public ::testing::TestWithParam<approach::CellPath> {};
class ClosestApproachResume : public ::testing::TestWithParam<approach::CellPath> {};

std::string pathName(const ::testing::TestParamInfo<approach::CellPath>& info)
{
    return testsupport::cellPathTestName(info.param);
}

TEST_P(ClosestApproachFootprint, ChangesPastItLeaveTheResultBitForBit)
{
    const testsupport::CellPathScope cells(GetParam());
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

INSTANTIATE_TEST_SUITE_P(CellPaths, ClosestApproachFootprint, ::testing::ValuesIn(testsupport::availableCellPaths()),
                         pathName);

template <class T>
bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The leading points of `after` that are those of `before`; 0xffffffff when
// all are and the counts agree (as the pair-search memo counts them).
uint32_t stablePoints(const Path& before, const Path& after)
{
    const size_t common = std::min(before.points.size(), after.points.size());
    size_t k = 0;
    while (k < common && sameBits(before.points[k], after.points[k])) ++k;
    if (k == common && before.points.size() == after.points.size()) return 0xffffffffu;
    return static_cast<uint32_t>(k);
}

// Whether two logs hold the same runs, byte for byte, and the same counts.
bool sameLog(const approach::DescentLog& a, const approach::DescentLog& b)
{
    return a.runCount == b.runCount && a.loggedMoves == b.loggedMoves && a.moveCount == b.moveCount &&
           std::memcmp(a.runs, b.runs, sizeof a.runs) == 0;
}

// Whether two footprints say the same, the logs included.
bool sameFootprint(const approach::SearchFootprint& a, const approach::SearchFootprint& b)
{
    return a.startA == b.startA && a.startB == b.startB && a.lastPointA == b.lastPointA &&
           a.lastPointB == b.lastPointB && sameLog(a.moves, b.moves);
}

// The trajectory changes of the length slider and beyond: the end moved
// (cut inside the walk, cut near its far end, lengthened) or every point
// after a random one moved.
enum class Change { CutInsideWalk, CutNearWalkEnd, Lengthened, BentAfterRandomPoint };

Path changed(std::mt19937& random, const Path& path, uint32_t walkEnd, Change change)
{
    const uint32_t last = static_cast<uint32_t>(path.points.size()) - 1;
    const uint32_t reach = std::min(walkEnd, last);
    switch (change) {
    case Change::CutInsideWalk:
        return changedAfter(random, path, std::uniform_int_distribution<uint32_t>(1, std::max(1u, reach))(random), 0);
    case Change::CutNearWalkEnd:
        return changedAfter(random, path, reach > 3 ? reach - std::uniform_int_distribution<uint32_t>(0, 3)(random) : 1, 0);
    case Change::Lengthened: return changedAfter(random, path, last, 1);
    case Change::BentAfterRandomPoint:
        return changedAfter(random, path, std::uniform_int_distribution<uint32_t>(1, last)(random), 2);
    }
    return path;
}

TEST_P(ClosestApproachResume, ResumedSearchIsTheSearchFromTheStartBitForBit)
{
    const testsupport::CellPathScope cells(GetParam());
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-0.3f, 0.3f);
    const Change changes[] = {Change::CutInsideWalk, Change::CutNearWalkEnd, Change::Lengthened,
                              Change::BentAfterRandomPoint};
    int resumedInsideWalk = 0;
    for (int trial = 0; trial < 12000; ++trial) {
        // Short flights, so that many descents run into a trajectory's end.
        const int count = std::uniform_int_distribution<int>(8, 120)(random);
        const Path a = bentFlight(random, {0.0f, spread(random), 1.0f}, {0.02f, 0.005f * spread(random), 0.01f}, count);
        const Path b = bentFlight(random, {0.0f, 0.6f + spread(random), 1.1f}, {0.02f, -0.01f, 0.008f}, 120);
        // Seeds anywhere along the flights: long descents from far-off start cells.
        const osg::Vec3f seed(std::uniform_real_distribution<float>(0.2f, 2.4f)(random), 0.3f + spread(random),
                              1.5f + spread(random));
        osg::Vec3f keptPoint = seed;
        approach::SearchFootprint kept;
        approach::trajectoryIntersection(a.view(), b.view(), keptPoint, &kept);
        {
            const testsupport::CellPathScope scalar(approach::CellPath::Scalar);
            osg::Vec3f scalarPoint = seed;
            approach::SearchFootprint scalarFootprint;
            approach::trajectoryIntersection(a.view(), b.view(), scalarPoint, &scalarFootprint);
            ASSERT_TRUE(sameFootprint(kept, scalarFootprint)) << "trial " << trial << ": the scalar path's footprint";
        }

        const Change change = changes[trial % 4];
        const bool changeA = (trial / 4) % 2 == 0;
        const uint32_t walkEnd = changeA ? kept.lastPointA : kept.lastPointB;
        const Path newA = changeA ? changed(random, a, walkEnd, change) : a;
        const Path newB = changeA ? b : changed(random, b, walkEnd, change);
        if (newA.points.size() < 2 || newB.points.size() < 2) continue;
        int startA = 0;
        int startB = 0;
        approach::startSegments(newA.view(), newB.view(), seed, startA, startB);
        if (startA != kept.startA || startB != kept.startB) continue;

        osg::Vec3f fresh = seed;
        approach::SearchFootprint freshFootprint;
        const float freshDistance = approach::trajectoryIntersection(newA.view(), newB.view(), fresh, &freshFootprint);
        // A seed that differs from the kept one resumes as well: only the start segments count.
        osg::Vec3f resumed = seed + osg::Vec3f(0.0f, 0.0f, 1e-6f);
        const osg::Vec3f resumedSeed = resumed;
        approach::SearchFootprint footprint = kept;
        const uint32_t stableA = stablePoints(a, newA);
        const uint32_t stableB = stablePoints(b, newB);
        uint32_t movesTakenOver = 0;
        const float resumedDistance =
            approach::resumeSearch(newA.view(), newB.view(), resumed, footprint, stableA, stableB, movesTakenOver);

        const std::string where = "trial " + std::to_string(trial) + " change " + std::to_string(trial % 4);
        ASSERT_TRUE(sameBits(resumedDistance, freshDistance)) << where;
        ASSERT_TRUE(sameBits(resumed, freshDistance < 0.0f ? resumedSeed : fresh)) << where;
        ASSERT_TRUE(sameFootprint(footprint, freshFootprint)) << where;
        ASSERT_LE(movesTakenOver, std::min(kept.moves.moveCount, freshFootprint.moves.moveCount)) << where;
        if (!approach::keptSearchHolds(kept, stableA, stableB) && movesTakenOver > 0) ++resumedInsideWalk;
        if (approach::keptSearchHolds(kept, stableA, stableB)) {
            ASSERT_TRUE(sameBits(keptPoint, resumed)) << where << ": a kept result that holds is the result";
        }
    }
    EXPECT_GT(resumedInsideWalk, 400) << "too few changes inside a walk to test the resumed search";
}

INSTANTIATE_TEST_SUITE_P(CellPaths, ClosestApproachResume, ::testing::ValuesIn(testsupport::availableCellPaths()),
                         pathName);

// A log cut after any move and then extended is the log of the extended
// walk, byte for byte; read back it gives the walk's leading moves. Walks of
// long runs (past a run's longest), of short ones, and too long to log whole.
TEST(DescentLog, CutAndExtendedIsTheLogOfTheWalk)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> neighbour(1, 6);
    const int longestRuns[] = {1, 4, 40};
    for (int longestRun : longestRuns) {
        std::uniform_int_distribution<int> runLength(1, longestRun);
        std::vector<int> walk;
        while (walk.size() < 1000) walk.insert(walk.end(), runLength(random), neighbour(random));
        approach::DescentLog whole;
        for (int move : walk) whole.append(move);
        ASSERT_EQ(whole.moveCount, walk.size());
        ASSERT_GE(whole.loggedMoves, approach::DescentLog::kRuns);
        ASSERT_LT(whole.loggedMoves, walk.size()) << "the walk fits: the test cuts no long log";

        approach::DescentLogReader reader(whole);
        for (uint32_t k = 0; k < whole.loggedMoves; ++k) ASSERT_EQ(reader.next(), walk[k]) << "move " << k;
        ASSERT_EQ(reader.next(), 0) << "a move read past the logged ones";

        for (uint32_t cut = 0; cut <= whole.loggedMoves; ++cut) {
            approach::DescentLog log = whole;
            log.truncate(cut);
            ASSERT_EQ(log.moveCount, cut);
            for (size_t k = cut; k < walk.size(); ++k) log.append(walk[k]);
            ASSERT_TRUE(sameLog(log, whole)) << "runs up to " << longestRun << ", cut after " << cut;
        }
    }
}

} // namespace
