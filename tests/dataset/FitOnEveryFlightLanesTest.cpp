// The origin fit gives the same bits whichever path traces its flights (one
// at a time, SSE2 or AVX2 lanes), on the calling thread and with its traces
// handed out to a pool in groups of drops: the cold fit, a warm refit after
// a change of every drop's length limit, and the windows of length limits
// that keep them.
#include "tests/support/PluginFixture.h"

#include "dataset/FitDrops.h"
#include "origin/fit/OriginFit.h"
#include "parallel/WorkerPool.h"
#include "tests/support/FitDifferences.h"
#include "tests/support/FlightLanePaths.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using originfit::FlightLanes;

// A fit of the drops, cold, then warm from it after every length limit moved.
struct FitPair {
    originfit::OriginFitResult cold;
    originfit::OriginFitResult warm;
};

FitPair fitTwice(std::vector<originfit::FitDrop> drops, const osg::Vec3d& start, WorkerPool* pool)
{
    const originfit::FitNoise noise;
    FitPair fits;
    fits.cold = originfit::fitOrigin(drops, start, noise, nullptr, originfit::kMaxIterations, pool);
    for (originfit::FitDrop& drop : drops) drop.flight.lengthLimit *= 0.8;
    fits.warm = originfit::fitOrigin(drops, start, noise, &fits.cold, originfit::kMaxIterations, pool);
    return fits;
}

class FitOnEveryFlightLanesTest : public testsupport::PluginFixture {};

TEST_F(FitOnEveryFlightLanesTest, EveryPathAndThreadCountGivesTheOneFlightAtATimeFitsBits)
{
    // 60 drops: past the count from which the traces go to the pool.
    const struct {
        const char* name;
        stainsim::PatternSettings pattern;
    } patterns[] = {{"wall.nfix", stainsim::oneWallPattern(60, 11)}, {"walls.gorixdxf", stainsim::twoWallPattern(60, 5)}};
    WorkerPool pool(4);
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(stainsim::writeStainFile(scratch.pathOf(p.name), stainsim::simulatePattern(p.pattern)));
        Gorix* dataset = open(scratch.pathOf(p.name));
        ASSERT_TRUE(dataset);
        const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, originfit::FitNoise(), true);
        const osg::Vec3d start(dataset->origin);
        FitPair scalar;
        {
            testsupport::FlightLanesScope scope(FlightLanes::Scalar);
            scalar = fitTwice(drops, start, nullptr);
        }
        ASSERT_TRUE(scalar.cold.fitted && scalar.warm.fitted);
        for (FlightLanes lanes : testsupport::availableFlightLanes()) {
            for (WorkerPool* threads : {static_cast<WorkerPool*>(nullptr), &pool}) {
                SCOPED_TRACE(std::string(originfit::flightLanesName(lanes)) + (threads ? ", pool" : ", one thread"));
                testsupport::FlightLanesScope scope(lanes);
                const FitPair fits = fitTwice(drops, start, threads);
                EXPECT_EQ(testsupport::fitDifferences(scalar.cold, fits.cold), "");
                EXPECT_EQ(testsupport::lengthLimitDifferences(scalar.cold.basis, fits.cold.basis), "");
                EXPECT_EQ(testsupport::fitDifferences(scalar.warm, fits.warm), "");
                EXPECT_EQ(testsupport::lengthLimitDifferences(scalar.warm.basis, fits.warm.basis), "");
            }
        }
        plugin->unloadDataset(scratch.pathOf(p.name).c_str());
    }
}

} // namespace
