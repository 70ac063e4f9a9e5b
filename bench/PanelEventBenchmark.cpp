// What the analyst waits for: one move of a dataset's length slider (every
// trajectory, then the origin estimate, all to all) and the "minError" search.
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "host/velmora/UserEvents.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Arguments: drops, format (0 NFIX, 1 DXF). The slider swings between two
// lengths near its default of 2 m.
void LengthSliderEvent(benchmark::State& state)
{
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(1)), {true, true, true});
    const char* const lengths[2] = {"2.05", "2"};
    int next = 0;
    double seconds = 0.0;
    bench::QuietStandardError quiet; // the origin line of every event
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool delivered = velmora::deliverValueChange(dataset->lengthSlider, lengths[next]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!delivered) {
            state.SkipWithError("the length slider took no value");
            break;
        }
        next = 1 - next;
        benchmark::DoNotOptimize(dataset->origin);
    }
    state.counters["frames"] = bench::perIteration(seconds / bench::kFrameSeconds);
}
BENCHMARK(LengthSliderEvent)
    ->ArgNames({"drops", "dxf"})
    ->ArgsProduct({{50, 100, 500}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Argument: drops of a DXF pattern, whose speeds the search is for. Every
// search starts from a freshly loaded dataset.
void MinErrorSearch(benchmark::State& state)
{
    bench::QuietStandardError quiet; // "origin velocity not found" lines
    for (auto _ : state) {
        state.PauseTiming();
        {
            const bench::LoadedDataset dataset =
                bench::loadOneWallPattern(static_cast<int>(state.range(0)), ".gorixdxf", {true, true, true});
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
