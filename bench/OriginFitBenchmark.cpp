// The fitted region of origin: a cold fit of a freshly loaded dataset, and
// the refit that follows a move of the length or the speed slider: kept as
// it was when nothing it depended on changed, else warm from the last fit.
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "dataset/FitDrops.h"
#include "sdk/velmora/UserEvents.h"
#include "drop/FitFlightLanes.h"
#include "origin/fit/OriginFit.h"
#include "tests/support/FitDropBuilders.h"
#include "tests/support/RandomFlightTraces.h"
#include "sim/PatternSimulator.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <limits>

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
// the dataset's refit, warm from its fit at the other value (the fit's
// drops built from the dataset included). `kept`: the share of the refits
// that kept the last fit because nothing it depended on changed.
void refitAfterSwings(benchmark::State& state, const bench::LoadedDataset& dataset, velmora::mvTUIElement* slider,
                      const char* const (&values)[2])
{
    bench::QuietStandardError quiet; // the origin and fit lines of every event
    int next = 0;
    int iterations = 0;
    double kept = 0.0;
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
        if (dataset->fit.result.kept) kept += 1.0;
        benchmark::DoNotOptimize(dataset->fit.result.position);
    }
    bench::setToggles({true, true, true});
    state.counters["kept"] = bench::perIteration(kept);
    state.counters["lmSteps"] = iterations;
    state.counters["frames"] = bench::framesPerIteration();
}

// The one-wall pattern of `state`'s arguments (drops, format, threads, keep),
// loaded on its thread count, keeping unchanged fits as `keep` says.
bench::LoadedDataset loadForRefits(const benchmark::State& state)
{
    bench::useLanes(state.range(2));
    bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    dataset->keepUnchangedFit = state.range(3) != 0;
    return dataset;
}

// Arguments: drops, format, threads, keep (1: a fit that nothing changed is
// kept, as the plug-in does; 0: it is computed again from its own start).
// The length slider swings between 2.05 and 2 m, beyond every path the fit
// traces; but the event normalises and scales every drop's single-precision
// velocity again, which moves some of them by their last bit, so that the
// fit's drops change and it runs.
void WarmFitAfterLengthSlider(benchmark::State& state)
{
    const bench::LoadedDataset dataset = loadForRefits(state);
    const char* const lengths[2] = {"2.05", "2"};
    refitAfterSwings(state, dataset, dataset->lengthSlider, lengths);
}
BENCHMARK(WarmFitAfterLengthSlider)
    ->ArgNames({"drops", "dxf", "threads", "keep"})
    ->ArgsProduct({{100}, {0, 1}, bench::laneArguments(), {1, 0}})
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
// Arguments: drops, format, threads, keep (as WarmFitAfterLengthSlider). The
// pairing angle swings between 20 and 25 degrees: the estimate changes, the
// drops do not, and a warm fit does not start from the estimate, so the fit
// is kept (keep 1) or computed again from its own start (keep 0).
void RefitAfterAngleChange(benchmark::State& state)
{
    const bench::LoadedDataset dataset = loadForRefits(state);
    const char* const angles[2] = {"20", "25"};
    // One change first, so that the fit after loading (cold, from the estimate) is replaced by a warm one.
    velmora::deliverValueChange(bench::plugin().angleEdit, "25");
    refitAfterSwings(state, dataset, bench::plugin().angleEdit, angles);
    velmora::deliverValueChange(bench::plugin().angleEdit, "20");
}
// A kept fit takes microseconds, its event's estimate milliseconds: a fixed
// count of events, so that the run does not swing the angle for minutes.
BENCHMARK(RefitAfterAngleChange)
    ->ArgNames({"drops", "dxf", "threads", "keep"})
    ->ArgsProduct({{100}, {0, 1}, bench::laneArguments(), {1, 0}})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(WarmFitAfterSpeedSlider)
    ->ArgNames({"drops", "dxf", "threads"})
    ->ArgsProduct({{100}, {0, 1}, bench::laneArguments()})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: drops, threads. The speed profile of a DXF pattern's fit: the
// fit with the common launch speed held at each of the twelve profile speeds,
// each warm from its neighbour, on the calling thread as the headless host
// makes it.
void SpeedProfile(benchmark::State& state)
{
    bench::useLanes(state.range(1));
    const bench::LoadedDataset dataset =
        bench::loadOneWallPattern(static_cast<int>(state.range(0)), bench::patternExtension(1), {true, true, true});
    const originfit::FitNoise noise;
    const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, noise, true);
    const originfit::OriginFitResult fit = originfit::fitOrigin(drops, osg::Vec3d(dataset->origin), noise);
    if (!fit.launch.fitted) {
        state.SkipWithError("no fitted launch speed");
        return;
    }
    const std::vector<double> speeds = originfit::profileSpeeds();
    size_t fitted = 0;
    for (auto _ : state) {
        const std::vector<originfit::SpeedProfilePoint> profile = originfit::speedProfile(drops, fit, noise, speeds);
        fitted = static_cast<size_t>(std::count_if(profile.begin(), profile.end(),
                                                   [](const originfit::SpeedProfilePoint& p) { return p.fitted; }));
        benchmark::DoNotOptimize(profile.data());
    }
    state.counters["points"] = static_cast<double>(fitted);
}
BENCHMARK(SpeedProfile)
    ->ArgNames({"drops", "threads"})
    ->ArgsProduct({{100, 500}, {1}})
    ->Unit(benchmark::kMillisecond);

// Arguments: stains, record (0 NFI speeds, 1 DXF lead lines), threads. The
// cold fit of a scanned wall's worth of stains from two walls (2° / 5 %
// noise, 4-9 m/s), its drops made straight from the simulated stains
// (tests/support/FitDropBuilders.h) and fitted without a pair-intersection
// estimate to start from, as the plug-in fits a file whose estimate found
// no pair.
void LargeColdFit(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    stainsim::PatternSettings pattern = stainsim::twoWallPattern(static_cast<int>(state.range(0)), 7);
    pattern.minSpeed = 4.0;
    pattern.maxSpeed = 9.0;
    pattern.angleNoiseDegrees = 2.0;
    pattern.widthNoisePercent = 5.0;
    const originfit::FitNoise noise;
    const testsupport::StainRecord record =
        state.range(1) == 0 ? testsupport::StainRecord::speeds : testsupport::StainRecord::leadLines;
    const std::vector<originfit::FitDrop> drops =
        testsupport::fitDropsOfStains(stainsim::simulatePattern(pattern), record, noise);
    const osg::Vec3d noEstimate(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    double error = 0.0;
    int iterations = 0;
    for (auto _ : state) {
        const originfit::OriginFitResult fit = originfit::fitOrigin(drops, noEstimate, noise, nullptr,
                                                                    originfit::kMaxIterations,
                                                                    bench::plugin().workerPool.get());
        if (!fit.fitted) {
            state.SkipWithError("no fit");
            break;
        }
        error = (fit.position - pattern.source).length();
        iterations = fit.iterations;
    }
    state.counters["errorCm"] = 100.0 * error;
    state.counters["lmSteps"] = iterations;
}
BENCHMARK(LargeColdFit)
    ->ArgNames({"stains", "dxf", "threads"})
    ->ArgsProduct({{18700}, {0, 1}, bench::laneArguments()})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arguments: path (0 scalar, 1 SSE2, 2 AVX2), traces in a batch. The fit's
// back-traces of random starts (tests/support/RandomFlightTraces.h), in
// batches as the fit hands them out; `traces` per second.
void FlightTraceBatch(benchmark::State& state)
{
    originfit::FlightLanes lanes;
    if (!bench::instructionSetArgument(state, 0, lanes)) return;
    const size_t batch = static_cast<size_t>(state.range(1));
    std::vector<originfit::LengthLimitWindow> windows;
    std::vector<originfit::FlightTrace> traces = testsupport::randomFlightTraces(7u, 2400, windows);
    for (auto _ : state) {
        for (size_t first = 0; first < traces.size(); first += batch)
            originfit::closestPointsOnFlights(lanes, traces.data() + first, std::min(batch, traces.size() - first));
        benchmark::DoNotOptimize(traces.front().result);
    }
    state.counters["traces"] = benchmark::Counter(static_cast<double>(traces.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(FlightTraceBatch)
    ->ArgNames({"path", "batch"})
    ->ArgsProduct({{0, 1, 2}, {8, 24, 100}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
