// The mixture of origins: a wall struck by one, two or three blows separated
// into its origins, from the single fit of its drops (made outside the
// timing, as the headless host has it when it asks for the mixture).
#include "bench/BenchEnvironment.h"
#include "origin/fit/OriginMixture.h"
#include "plugin/GorixPlugin.h"
#include "tests/support/BlowBuilders.h"
#include "tests/support/FitDropBuilders.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

// Arguments: stains (all blows together), blows, record (0 NFI speeds, 1 DXF
// lead lines), threads. The blows 0.8 m apart along the wall, the stains
// shared evenly (tests/support/BlowBuilders.h), the drops made straight
// from the simulated stains (tests/support/FitDropBuilders.h).
void OriginMixture(benchmark::State& state)
{
    bench::useLanes(state.range(3));
    const int blows = static_cast<int>(state.range(1));
    const stainsim::BlowStains wall =
        testsupport::blowsOnOneWall(blows, 0.8, static_cast<int>(state.range(0)) / blows, 7);
    const originfit::FitNoise noise;
    const testsupport::StainRecord record =
        state.range(2) == 0 ? testsupport::StainRecord::speeds : testsupport::StainRecord::leadLines;
    const std::vector<originfit::FitDrop> drops = testsupport::fitDropsOfStains(wall.stains, record, noise);
    WorkerPool* pool = bench::plugin().workerPool.get();
    const osg::Vec3d noEstimate(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    const originfit::OriginFitResult single =
        originfit::fitOrigin(drops, noEstimate, noise, nullptr, originfit::kMaxIterations, pool);
    if (!single.fitted) {
        state.SkipWithError("no single fit");
        return;
    }
    int found = 0;
    double worstError = 0.0;
    for (auto _ : state) {
        const originfit::OriginMixtureResult mixture =
            originfit::fitOriginMixture(drops, single, noise, originfit::MixtureOptions(), pool);
        found = mixture.chosenOrigins;
        worstError = 0.0;
        for (const originfit::MixtureOrigin& origin : mixture.origins) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const osg::Vec3d& source : wall.sources) nearest = std::min(nearest, (origin.fit.position - source).length());
            worstError = std::max(worstError, nearest);
        }
    }
    state.counters["stains"] = static_cast<double>(drops.size());
    state.counters["origins"] = found;
    state.counters["worstErrorCm"] = 100.0 * worstError;
}
BENCHMARK(OriginMixture)
    ->ArgNames({"stains", "blows", "dxf", "threads"})
    ->ArgsProduct({{100}, {1, 2, 3}, {0, 1}, bench::laneArguments()})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OriginMixture)
    ->ArgNames({"stains", "blows", "dxf", "threads"})
    ->ArgsProduct({{18700}, {1, 2}, {0, 1}, {bench::threadedLanes()}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
