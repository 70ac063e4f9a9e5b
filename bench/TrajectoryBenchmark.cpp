// One drop's trajectory update, against the bare Euler steps of the same
// flight into a preallocated buffer.
#include "bench/ArithmeticFloor.h"
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "dataset/Drop.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The flight of the drop as its trajectory update flies it.
floorbench::Flight flightOf(const Drop& drop, bool airResistance)
{
    floorbench::Flight flight;
    flight.position = drop.position;
    flight.velocity = drop.velocity;
    flight.lengthLimit = drop.lengthLimit;
    flight.floorHeight = drop.dataset->floorHeight;
    flight.airResistance = airResistance;
    flight.diameter = drop.diameter;
    flight.density = drop.density;
    flight.surfaceTension = drop.surfaceTension;
    return flight;
}

// The first drop of a one-wall DXF pattern (start speed 6 m/s, the fixed
// stain), flown to the given length limit.
struct OneDrop {
    bench::LoadedDataset dataset;
    Drop* drop = nullptr;
};

OneDrop firstDropOfPattern(bool airResistance, float lengthLimit)
{
    OneDrop one{bench::loadOneWallPattern(1, ".gorixdxf", {airResistance, true, true}), nullptr};
    one.drop = one.dataset->drops.front();
    one.drop->lengthLimit = lengthLimit;
    one.drop->updateTrajectory();
    return one;
}

// Arguments: air resistance (0/1), length limit (m).
void TrajectoryUpdate(benchmark::State& state)
{
    const bool airResistance = state.range(0) != 0;
    const OneDrop one = firstDropOfPattern(airResistance, static_cast<float>(state.range(1)));
    Drop* drop = one.drop;

    std::vector<osg::Vec3f> floorPoints(100000);
    const size_t floorCount = floorbench::eulerSteps(flightOf(*drop, airResistance), floorPoints.data(), floorPoints.size());
    if (floorCount != drop->points->size()) {
        state.SkipWithError("the floor does not fly the benchmark drop's flight");
        return;
    }

    for (auto _ : state) {
        drop->updateTrajectory();
        benchmark::DoNotOptimize(drop->points->back());
    }
    // Once the arrays have grown, an update allocates nothing.
    state.counters["allocs"] = bench::allocationsOf([&] { drop->updateTrajectory(); });
    const double points = static_cast<double>(drop->points->size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
    state.counters["points"] = points;
    state.counters["per_point"] = bench::timePerItem(points);
}
BENCHMARK(TrajectoryUpdate)->ArgNames({"air", "limit_m"})->ArgsProduct({{0, 1}, {2, 5}});

// The same flight's Euler steps and nothing else.
void TrajectoryFloor(benchmark::State& state)
{
    const bool airResistance = state.range(0) != 0;
    const floorbench::Flight flight =
        flightOf(*firstDropOfPattern(airResistance, static_cast<float>(state.range(1))).drop, airResistance);

    std::vector<osg::Vec3f> buffer(100000);
    size_t points = 0;
    for (auto _ : state) {
        points = floorbench::eulerSteps(flight, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer[points - 1]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
    state.counters["points"] = static_cast<double>(points);
    state.counters["per_point"] = bench::timePerItem(static_cast<double>(points));
}
BENCHMARK(TrajectoryFloor)->ArgNames({"air", "limit_m"})->ArgsProduct({{0, 1}, {2, 5}});

} // namespace
