// One drop's trajectory update, against the bare Euler steps of the same
// flight into a preallocated buffer.
#include "AllocationCounter.h"
#include "ArithmeticFloor.h"
#include "BenchCounters.h"
#include "BenchEnvironment.h"
#include "Drop.h"
#include "DropBuilders.h"
#include "ImpactSpeedSolver.h"
#include "ScenarioBuilders.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The first stain of the converging pattern, started at the source at the
// velocity slider's default speed: the DXF reader's kind of drop.
testsupport::DropSpec benchmarkDrop(float lengthLimit)
{
    const testsupport::ConvergingPattern pattern;
    testsupport::DropSpec spec;
    spec.position.set(0.0f, pattern.source.y(), pattern.source.z() - 0.2f);
    osg::Vec3f direction = pattern.source - spec.position;
    direction.normalize();
    spec.velocity = direction * pattern.speed;
    spec.lengthLimit = lengthLimit;
    return spec;
}

// The bare flight of benchmarkDrop in a DXF dataset (floor at -2 m).
floorbench::Flight benchmarkFlight(bool airResistance, float lengthLimit)
{
    const testsupport::DropSpec spec = benchmarkDrop(lengthLimit);
    floorbench::Flight flight;
    flight.position = spec.position;
    flight.velocity = spec.velocity;
    flight.lengthLimit = lengthLimit;
    flight.floorHeight = -2.0f;
    flight.airResistance = airResistance;
    flight.diameter = impact::fixedDropDiameter();
    flight.density = spec.density;
    flight.surfaceTension = spec.surfaceTension;
    return flight;
}

// Arguments: air resistance (0/1), length limit (m).
void TrajectoryUpdate(benchmark::State& state)
{
    const bool airResistance = state.range(0) != 0;
    bench::setToggles({airResistance, true, true});
    bench::LoadedDataset dataset = bench::LoadedDataset::empty("trajectory.gorixdxf");
    bench::setToggles({airResistance, true, true}); // the DXF reader switches air resistance on
    Drop* drop = testsupport::addDrop(*dataset, benchmarkDrop(static_cast<float>(state.range(1))));
    drop->updateTrajectory();
    std::vector<osg::Vec3f> floorPoints(100000);
    const size_t floorCount = floorbench::eulerSteps(benchmarkFlight(airResistance, drop->lengthLimit),
                                                     floorPoints.data(), floorPoints.size());
    if (dataset->floorHeight != -2.0f || floorCount != drop->points->size()) {
        state.SkipWithError("the floor does not fly the benchmark drop's flight");
        return;
    }

    const size_t allocationsBefore = allocation::count();
    for (auto _ : state) {
        drop->updateTrajectory();
        benchmark::DoNotOptimize(drop->points->back());
    }
    const double points = static_cast<double>(drop->points->size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points));
    state.counters["points"] = points;
    state.counters["per_point"] = bench::timePerItem(points);
    state.counters["allocs"] = bench::perIteration(static_cast<double>(allocation::count() - allocationsBefore));
}
BENCHMARK(TrajectoryUpdate)->ArgNames({"air", "limit_m"})->ArgsProduct({{0, 1}, {2, 5}});

// The same flight's Euler steps and nothing else.
void TrajectoryFloor(benchmark::State& state)
{
    const bool airResistance = state.range(0) != 0;
    const floorbench::Flight flight = benchmarkFlight(airResistance, static_cast<float>(state.range(1)));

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
