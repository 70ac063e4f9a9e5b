// What the analyst waits for: one move of a dataset's length slider (every
// trajectory, then the origin estimate, all to all) and the "minError" search.
#include "BenchCounters.h"
#include "BenchEnvironment.h"
#include "ScenarioBuilders.h"
#include "UserEvents.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

bench::LoadedDataset convergingDataset(int dropCount)
{
    bench::LoadedDataset dataset = bench::LoadedDataset::empty("panel-" + std::to_string(dropCount) + ".gorixdxf");
    bench::setToggles({true, true, true});
    testsupport::ConvergingPattern pattern;
    pattern.dropCount = dropCount;
    testsupport::addConvergingDrops(*dataset, pattern);
    dataset->computeOrigin(); // the estimate the reader's dataset starts from
    return dataset;
}

// Argument: drops. The slider swings between two lengths near its default.
void LengthSliderEvent(benchmark::State& state)
{
    bench::LoadedDataset dataset = convergingDataset(static_cast<int>(state.range(0)));
    const char* const lengths[2] = {"2.05", "2"};
    int next = 0;
    bench::QuietStandardError quiet; // the origin line of every event
    for (auto _ : state) {
        if (!velmora::deliverValueChange(dataset->lengthSlider, lengths[next])) {
            state.SkipWithError("the length slider took no value");
            break;
        }
        next = 1 - next;
        benchmark::DoNotOptimize(dataset->origin);
    }
    state.counters["frames"] = bench::framesPerIteration();
}
BENCHMARK(LengthSliderEvent)->ArgName("drops")->Arg(50)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// Argument: drops. Every search starts from a freshly built dataset.
void MinErrorSearch(benchmark::State& state)
{
    bench::QuietStandardError quiet; // "origin velocity not found" lines
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench::LoadedDataset dataset = convergingDataset(static_cast<int>(state.range(0)));
            state.ResumeTiming();
            velmora::deliverPush(dataset->minErrorButton);
            benchmark::DoNotOptimize(dataset->origin);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(MinErrorSearch)->ArgName("drops")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
