// Per-item figures in the benchmark report.
#pragma once

#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>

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

// Allocations made by one run of `work` (the counting operator new), for a
// figure that the benchmark library's own bookkeeping does not blur.
template <class Work>
double allocationsOf(Work&& work)
{
    const size_t before = allocation::count();
    work();
    return static_cast<double>(allocation::count() - before);
}

} // namespace bench
