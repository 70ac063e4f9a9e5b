// The drops' own flown trajectories against the plain search and sums: the
// running sums of a trajectory update are the plain sums of its points, also
// for runaway flights, and every pair of a simulated pattern searches as the
// plain search does (tests/origin/pairs/ClosestApproachEquivalenceTest.cpp
// holds the search to it on random trajectories).
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"
#include "tests/support/CellPaths.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PlainClosestApproach.h"
#include "tests/support/PlainTrajectory.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SeededPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace testsupport::plain;

bool sameBits(float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y)); }

std::vector<osg::Vec3f> pathOf(const Drop& drop) { return std::vector<osg::Vec3f>(drop.points->begin(), drop.points->end()); }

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
        const RunningSums running = runningSums(pathOf(*drop));
        ASSERT_EQ(drop->cumulativeLengths.size(), running.sums.size());
        for (size_t k = 0; k < running.sums.size(); ++k) ASSERT_TRUE(sameBits(drop->cumulativeLengths[k], running.sums[k]));
        ASSERT_EQ(drop->firstNotANumber, running.firstNotANumber);
    }
    int searches = 0;
    for (const testsupport::SeededPair& pair : testsupport::allOrderedPairs(dataset->drops)) {
        ASSERT_TRUE(testsupport::searchesAlike(pair.first->trajectoryView(), pair.second->trajectoryView(), pair.seed));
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
class RunawayFlights : public testsupport::PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        dataset = openText("runaway.gorixdxf", "");
        ASSERT_NE(dataset, nullptr);
    }
    Gorix* dataset = nullptr;
};

TEST_F(RunawayFlights, RunningSumsMarkTheirFirstNotANumberAsThePlainSumsDo)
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
