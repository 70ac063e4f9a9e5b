// The closest-approach search as it runs (start segments looked up in the
// running path sums, neighbour values carried over between descent steps)
// against the search written out plainly: walks along the points and seven
// cells evaluated afresh at every step. Both must agree bit for bit, also on
// trajectories with points that are not finite and segments of zero length.
#include "origin/pairs/ClosestApproach.h"
#include "tests/support/CellPaths.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PlainClosestApproach.h"
#include "tests/support/PluginFixture.h"
#include "sim/PatternSimulator.h"
#include "tests/support/SeededPairs.h"
#include "sim/StainFileWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace {

using namespace testsupport::plain;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Random trajectories -----------------------------------------------------

// Identical bits; any two numbers that are not numbers count as the same (the
// bits of a NaN depend on the order in which the hardware met its operands).
bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }
bool sameBits(const osg::Vec3f& p, const osg::Vec3f& q)
{
    return sameBits(p.x(), q.x()) && sameBits(p.y(), q.y()) && sameBits(p.z(), q.z());
}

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

class ClosestApproachEquivalenceTest : public testsupport::PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        dataset = openText("equivalence.gorixdxf", "");
        ASSERT_NE(dataset, nullptr);
    }

    // A drop whose trajectory is `path`, with the running sums of a trajectory
    // update (the first sum that is not a number marked as such).
    Drop* dropWithPath(const std::vector<osg::Vec3f>& path)
    {
        Drop* drop = testsupport::addDrop(*dataset, testsupport::DropRecipe{});
        testsupport::setPath(*drop, path);
        drop->firstNotANumber = runningSums(path).firstNotANumber;
        return drop;
    }

public:
    static std::vector<osg::Vec3f> pathOf(const Drop& drop)
    {
        return std::vector<osg::Vec3f>(drop.points->begin(), drop.points->end());
    }

    // Runs both searches from `seed`; false (with a message) when they differ
    // in a single bit of the result or of the point.
    static ::testing::AssertionResult sameSearch(const Drop& a, const Drop& b, const osg::Vec3f& seed)
    {
        osg::Vec3f optimised = seed;
        osg::Vec3f plain = seed;
        const float optimisedResult = a.trajectoryIntersection(b, optimised);
        const float plainResult = trajectoryIntersection(pathOf(a), pathOf(b), plain);
        if (sameBits(optimisedResult, plainResult) && sameBits(optimised, plain))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "result " << optimisedResult << " vs " << plainResult << ", point ("
                                             << optimised.x() << ", " << optimised.y() << ", " << optimised.z()
                                             << ") vs (" << plain.x() << ", " << plain.y() << ", " << plain.z()
                                             << ")";
    }

protected:
    Gorix* dataset = nullptr;
};

// The same searches on every cell path.
class ClosestApproachPathEquivalenceTest : public ClosestApproachEquivalenceTest,
                                           public ::testing::WithParamInterface<approach::CellPath> {};

TEST_P(ClosestApproachPathEquivalenceTest, RandomTrajectoriesGiveTheSameResultAndPoint)
{
    const testsupport::CellPathScope cells(GetParam());
    std::mt19937 random(11);
    int successes = 0;
    for (int trial = 0; trial < 1500; ++trial) {
        const Drop* a = dropWithPath(randomPath(random));
        const Drop* b = dropWithPath(randomPath(random));
        for (int s = 0; s < 4; ++s) {
            osg::Vec3f seed = randomSeed(random);
            ASSERT_TRUE(sameSearch(*a, *b, seed)) << "trial " << trial;
            if (a->trajectoryIntersection(*b, seed) >= 0.0f) ++successes;
        }
    }
    EXPECT_GT(successes, 1000) << "too few searches succeeded to compare the descents";
}

INSTANTIATE_TEST_SUITE_P(CellPaths, ClosestApproachPathEquivalenceTest,
                         ::testing::ValuesIn(testsupport::availableCellPaths()),
                         [](const ::testing::TestParamInfo<approach::CellPath>& info) {
                             return testsupport::cellPathTestName(info.param);
                         });

TEST_F(ClosestApproachEquivalenceTest, SegmentDistancesAgreeInsideAndOutsideTheTrajectories)
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int> index(-3, 43);
    for (int trial = 0; trial < 500; ++trial) {
        const Drop* a = dropWithPath(randomPath(random));
        const Drop* b = dropWithPath(randomPath(random));
        for (int c = 0; c < 20; ++c) {
            const int i = index(random);
            const int j = index(random);
            const float optimised = a->segmentDistanceSquared(*b, i, j);
            const float plain = segmentDistanceSquared(pathOf(*a), pathOf(*b), i, j);
            ASSERT_TRUE(sameBits(optimised, plain))
                << "trial " << trial << " cell (" << i << ", " << j << "): " << optimised << " vs " << plain;
        }
    }
}

// Flown trajectories: the running sums of the update are the plain sums of
// its points, and every ordered pair of a simulated one-wall pattern (as NFIX
// and as DXF, with and without air resistance, seeds of the all-to-all
// estimate) searches alike, on every cell path.
struct FlightCase {
    const char* name;
    const char* fileName; // its ending picks the reader
    bool airResistance;
    float lengthLimit; // m
};

class FlownTrajectoryEquivalenceTest
    : public testsupport::PluginFixture,
      public ::testing::WithParamInterface<std::tuple<FlightCase, approach::CellPath>> {};

TEST_P(FlownTrajectoryEquivalenceTest, PairsOfASimulatedPatternSearchAlike)
{
    const FlightCase& flight = std::get<0>(GetParam());
    const testsupport::CellPathScope cells(std::get<1>(GetParam()));
    const std::string path = scratch.pathOf(flight.fileName);
    ASSERT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::oneWallPattern(24, 1))));
    Gorix* dataset = open(path);
    ASSERT_NE(dataset, nullptr);
    plugin->airResistanceButton->setState(flight.airResistance);
    for (Drop* drop : dataset->drops) {
        drop->lengthLimit = flight.lengthLimit;
        drop->updateTrajectory();
    }

    for (const Drop* drop : dataset->drops) {
        const RunningSums running = runningSums(ClosestApproachEquivalenceTest::pathOf(*drop));
        ASSERT_EQ(drop->cumulativeLengths.size(), running.sums.size());
        for (size_t k = 0; k < running.sums.size(); ++k) ASSERT_TRUE(sameBits(drop->cumulativeLengths[k], running.sums[k]));
        ASSERT_EQ(drop->firstNotANumber, running.firstNotANumber);
    }
    int searches = 0;
    for (const testsupport::SeededPair& pair : testsupport::allOrderedPairs(dataset->drops)) {
        ASSERT_TRUE(ClosestApproachEquivalenceTest::sameSearch(*pair.first, *pair.second, pair.seed));
        ++searches;
    }
    EXPECT_EQ(searches, 24 * 23);
}

INSTANTIATE_TEST_SUITE_P(Flights, FlownTrajectoryEquivalenceTest,
                         ::testing::Combine(::testing::Values(FlightCase{"nfixWithDrag2m", "wall.nfix", true, 2.0f},
                                                              FlightCase{"dxfWithDrag2m", "wall.gorixdxf", true, 2.0f},
                                                              FlightCase{"dxfNoDrag1m", "wall.gorixdxf", false, 1.0f},
                                                              FlightCase{"nfiNoDrag5m", "wall.nfi", false, 5.0f}),
                                            ::testing::ValuesIn(testsupport::availableCellPaths())),
                         testsupport::caseOnPathTestName<FlightCase>);

// Start velocities so large or strange that the flight runs into infinities
// and numbers that are not numbers: the update's running sums still mark them
// as the plain sums do.
TEST_F(ClosestApproachEquivalenceTest, RunningSumsOfRunawayFlightsMarkTheirFirstNotANumber)
{
    const osg::Vec3f starts[] = {{1e30f, 0.0f, 1e30f}, {3e38f, 3e38f, 0.0f}, {0.0f, 0.0f, 1e-30f}, {1.0f, -2.0f, 40.0f}};
    for (const bool air : {true, false}) {
        plugin->airResistanceButton->setState(air);
        for (const osg::Vec3f& start : starts) {
            testsupport::DropRecipe recipe;
            recipe.position.set(0.0f, 0.0f, 1.0f);
            recipe.velocity = start;
            recipe.lengthLimit = 5.0f;
            const Drop* drop = testsupport::addDrop(*dataset, recipe);
            const RunningSums running = runningSums(pathOf(*drop));
            ASSERT_EQ(drop->cumulativeLengths.size(), running.sums.size());
            for (size_t k = 0; k < running.sums.size(); ++k)
                ASSERT_TRUE(sameBits(drop->cumulativeLengths[k], running.sums[k])) << "entry " << k;
            EXPECT_EQ(drop->firstNotANumber, running.firstNotANumber);
        }
    }
}

} // namespace
