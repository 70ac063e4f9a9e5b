// The fitted region of origin: a cold fit of a freshly loaded dataset, and
// the warm refit that follows a move of the length or the speed slider.
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "dataset/FitDrops.h"
#include "host/velmora/UserEvents.h"
#include "origin/OriginFit.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Arguments: drops, format (0 NFIX, 1 DXF), threads. The fit from the
// dataset's pair-intersection estimate with every start value unchanged,
// through the whole tolerance schedule.
void ColdFit(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    const originfit::FitNoise noise;
    const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, noise, true);
    int iterations = 0;
    for (auto _ : state) {
        const originfit::OriginFitResult fit =
            originfit::fitOrigin(drops, osg::Vec3d(dataset->origin), noise, nullptr, originfit::kMaxIterations,
                                 bench::plugin().workerPool.get());
        if (!fit.fitted) {
            state.SkipWithError("no fit");
            break;
        }
        iterations = fit.iterations;
        benchmark::DoNotOptimize(fit.position);
    }
    state.counters["lmSteps"] = iterations;
    state.counters["frames"] = bench::framesPerIteration();
}
BENCHMARK(ColdFit)
    ->ArgNames({"drops", "dxf", "threads"})
    ->ArgsProduct({{50, 100, 500}, {0, 1}, bench::laneArguments()})
    ->Unit(benchmark::kMillisecond);

// Moves `slider` between two values with the origin computation off (so that
// the event recomputes the trajectories only), runs the estimate, then times
// the dataset's refit, warm from its fit at the other value.
void refitAfterSwings(benchmark::State& state, const bench::LoadedDataset& dataset, velmora::mvTUIFloatSlider* slider,
                      const char* const (&values)[2])
{
    bench::QuietStandardError quiet; // the origin and fit lines of every event
    int next = 0;
    int iterations = 0;
    for (auto _ : state) {
        bench::setToggles({true, true, false});
        if (!velmora::deliverValueChange(slider, values[next])) {
            state.SkipWithError("the slider took no value");
            break;
        }
        next = 1 - next;
        dataset->computeOrigin();
        const auto start = std::chrono::steady_clock::now();
        dataset->fitOrigin();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        iterations = dataset->fit.result.iterations;
        benchmark::DoNotOptimize(dataset->fit.result.position);
    }
    bench::setToggles({true, true, true});
    state.counters["lmSteps"] = iterations;
    state.counters["frames"] = bench::framesPerIteration();
}

// Arguments: drops, format, threads. The length slider swings between 2.05
// and 2 m.
void WarmFitAfterLengthSlider(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    const char* const lengths[2] = {"2.05", "2"};
    refitAfterSwings(state, dataset, dataset->lengthSlider, lengths);
}
BENCHMARK(WarmFitAfterLengthSlider)
    ->ArgNames({"drops", "dxf", "threads"})
    ->ArgsProduct({{100}, {0, 1}, bench::laneArguments()})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: drops, format, threads. The speed slider (kappa for NFIX) swings
// near its default, so that every drop's speed changes.
void WarmFitAfterSpeedSlider(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    const bool kappa = dataset->velocitySliderCarriesKappa;
    const char* const speeds[2] = {"6.05", "6"};
    const char* const kappas[2] = {"0.152", "0.15"};
    refitAfterSwings(state, dataset, dataset->velocitySlider, kappa ? kappas : speeds);
}
BENCHMARK(WarmFitAfterSpeedSlider)
    ->ArgNames({"drops", "dxf", "threads"})
    ->ArgsProduct({{100}, {0, 1}, bench::laneArguments()})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
