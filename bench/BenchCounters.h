// Per-item figures in the benchmark report.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

constexpr double kFrameSeconds = 0.011; // one frame at 90 frames a second

// Shown as the time per item: seconds / (iterations × itemsPerIteration).
inline benchmark::Counter timePerItem(double itemsPerIteration)
{
    return benchmark::Counter(itemsPerIteration,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Shown as the fraction of an 11 ms frame one iteration takes.
inline benchmark::Counter framesPerIteration() { return timePerItem(kFrameSeconds); }

// Shown as the average per iteration of a total counted over all iterations.
inline benchmark::Counter perIteration(double total)
{
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

} // namespace bench
