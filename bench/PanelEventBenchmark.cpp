// What the analyst waits for: one move of a dataset's length slider (every
// trajectory, then the origin estimate, all to all, then the fitted origin)
// and the "minError" search. The `fit` argument of the slider events runs
// them with the fit (1, as the plug-in does) or without it (0: "Origin
// Computation Type" still on, the dataset's `runsOriginFit` off), side by side.
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "sdk/velmora/UserEvents.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Swings a slider of the dataset between two values, one event per
// iteration, and reports the event's time in frames and the share of the
// events whose fit was kept as it was (`keptFit`).
void swingSlider(benchmark::State& state, const bench::LoadedDataset& dataset, velmora::mvTUIFloatSlider* slider,
                 const char* const (&values)[2])
{
    int next = 0;
    double seconds = 0.0;
    double keptFits = 0.0;
    bench::QuietStandardError quiet; // the origin line of every event
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool delivered = velmora::deliverValueChange(slider, values[next]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!delivered) {
            state.SkipWithError("the slider took no value");
            break;
        }
        next = 1 - next;
        if (dataset->fit.result.kept) keptFits += 1.0;
        benchmark::DoNotOptimize(dataset->origin);
    }
    state.counters["frames"] = bench::perIteration(seconds / bench::kFrameSeconds);
    state.counters["keptFit"] = bench::perIteration(keptFits);
}

// Arguments: drops, format (0 NFIX, 1 DXF), threads, reuse of the last
// estimate's pair searches (0/1), the fit (0/1). The slider swings between
// two lengths near its default of 2 m. `reused`, `resumed`, `afresh`: the
// shares of the pairs the last event searched whose result it took whole
// from the event before, whose kept search it resumed, and that it searched
// from the start.
void LengthSliderEvent(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    dataset->reusePairSearches = state.range(3) != 0;
    dataset->runsOriginFit = state.range(4) != 0;
    const char* const lengths[2] = {"2.05", "2"};
    swingSlider(state, dataset, dataset->lengthSlider, lengths);
    // Shares of the last event's searched pairs: taken whole, resumed where
    // the trajectories changed, searched from their start cells.
    const double searched = static_cast<double>(dataset->memoPairSearches());
    if (searched == 0.0) return;
    const double reused = static_cast<double>(dataset->reusedPairSearches());
    const double resumed = static_cast<double>(dataset->resumedPairSearches());
    state.counters["reused"] = reused / searched;
    state.counters["resumed"] = resumed / searched;
    state.counters["afresh"] = (searched - reused - resumed) / searched;
}
BENCHMARK(LengthSliderEvent)
    ->ArgNames({"drops", "dxf", "threads", "reuse", "fit"})
    ->ArgsProduct({{50, 100, 500}, {0, 1}, bench::laneArguments(), {1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// Arguments: drops, format, threads, the fit (0/1). The velocity slider
// (kappa for NFIX) swings near its default, so that every trajectory is new
// at every event.
void SpeedSliderEvent(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    dataset->runsOriginFit = state.range(3) != 0;
    const char* const speeds[2] = {"6.05", "6"};
    const char* const kappas[2] = {"0.152", "0.15"};
    swingSlider(state, dataset, dataset->velocitySlider, dataset->velocitySliderCarriesKappa ? kappas : speeds);
}
BENCHMARK(SpeedSliderEvent)
    ->ArgNames({"drops", "dxf", "threads", "fit"})
    ->ArgsProduct({{100, 500}, {0, 1}, bench::laneArguments(), {1, 0}})
    ->Unit(benchmark::kMillisecond);

// Arguments: drops of a DXF pattern, whose speeds the search is for;
// threads; whether candidates that cannot win are skipped (the dataset's
// `prunesCandidates`). Every search starts from a freshly loaded dataset.
// `skipped`: the share of the candidates' pair searches skipped.
void MinErrorSearch(benchmark::State& state)
{
    bench::useLanes(state.range(1));
    bench::QuietStandardError quiet; // "origin velocity not found" lines
    double skipped = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const bench::LoadedDataset dataset =
                bench::loadOneWallPattern(static_cast<int>(state.range(0)), ".gorixdxf", {true, true, true});
            dataset->prunesCandidates = state.range(2) != 0;
            state.ResumeTiming();
            velmora::deliverPush(dataset->minErrorButton);
            benchmark::DoNotOptimize(dataset->origin);
            state.PauseTiming();
            if (dataset->candidatePairs() > 0)
                skipped = static_cast<double>(dataset->skippedCandidatePairs()) /
                          static_cast<double>(dataset->candidatePairs());
        }
        state.ResumeTiming();
    }
    state.counters["skipped"] = skipped;
}
BENCHMARK(MinErrorSearch)
    ->ArgNames({"drops", "threads", "prune"})
    ->ArgsProduct({{50, 100}, bench::laneArguments(), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
