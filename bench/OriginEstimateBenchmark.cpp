// The origin estimate over the pairs of a simulated pattern, and the closest
// approach of one pair: the local descent against testing every segment pair
// and against the bare arithmetic of one segment-pair distance.
#include "bench/ArithmeticFloor.h"
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "tests/support/BruteForceApproach.h"
#include "dataset/Drop.h"
#include "tests/support/SeededPairs.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

double pairsVisited(const Gorix& dataset, bool allToAll)
{
    if (allToAll) return static_cast<double>(dataset.drops.size()) * static_cast<double>(dataset.drops.size() - 1);
    return static_cast<double>(dataset.upperHalfDrops.size()) * static_cast<double>(dataset.lowerHalfDrops.size());
}

// Arguments: drops, all to all (0/1), format (0 NFIX, 1 DXF), threads.
void ComputeOrigin(benchmark::State& state)
{
    bench::useLanes(state.range(3));
    const bool allToAll = state.range(1) != 0;
    const bench::LoadedDataset dataset = bench::loadOneWallPattern(
        static_cast<int>(state.range(0)), bench::patternExtension(state.range(2)), {true, allToAll, true});
    dataset->reusePairSearches = false; // every iteration's trajectories are the same: each pair searched afresh

    for (auto _ : state) {
        dataset->computeOrigin();
        benchmark::DoNotOptimize(dataset->origin);
    }
    // The pair searches allocate nothing; what an estimate allocates is its
    // marker's update.
    state.counters["allocs"] = bench::allocationsOf([&] { dataset->computeOrigin(); });
    const double pairs = pairsVisited(*dataset, allToAll);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs));
    state.counters["pairs"] = pairs;
    state.counters["per_pair"] = bench::timePerItem(pairs);
}
BENCHMARK(ComputeOrigin)
    ->ArgNames({"drops", "all_to_all", "dxf", "threads"})
    ->ArgsProduct({{20, 50, 100, 200, 500}, {1, 0}, {0, 1}, bench::laneArguments()})
    ->Unit(benchmark::kMillisecond);

// One pair's closest approach on trajectories of about 100 points: every
// ordered pair of a 20-drop DXF pattern, flown 1 m at 6 m/s without air
// resistance, with the seeds of the all-to-all estimate.
constexpr int kPairPatternDrops = 20;
constexpr float kPairTrajectoryLength = 1.0f; // m

struct PairScenario {
    bench::LoadedDataset dataset;
    std::vector<testsupport::SeededPair> pairs;
    double meanPoints = 0.0;
};

PairScenario hundredPointPairs()
{
    PairScenario scenario{bench::loadOneWallPattern(kPairPatternDrops, ".gorixdxf", {false, true, true}), {}, 0.0};
    for (Drop* drop : scenario.dataset->drops) {
        drop->lengthLimit = kPairTrajectoryLength;
        drop->updateTrajectory();
        scenario.meanPoints += static_cast<double>(drop->points->size());
    }
    scenario.meanPoints /= static_cast<double>(scenario.dataset->drops.size());
    scenario.pairs = testsupport::allOrderedPairs(scenario.dataset->drops);
    return scenario;
}

void ClosestApproachDescent(benchmark::State& state)
{
    const PairScenario scenario = hundredPointPairs();
    auto searchAll = [&] {
        for (const testsupport::SeededPair& pair : scenario.pairs) {
            osg::Vec3f point = pair.seed;
            benchmark::DoNotOptimize(pair.first->trajectoryIntersection(*pair.second, point));
            benchmark::DoNotOptimize(point);
        }
    };
    for (auto _ : state) searchAll();
    const double pairs = static_cast<double>(scenario.pairs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs));
    state.counters["points"] = scenario.meanPoints;
    state.counters["per_pair"] = bench::timePerItem(pairs);
    state.counters["allocs"] = bench::allocationsOf(searchAll); // over all pairs
}
BENCHMARK(ClosestApproachDescent);

void ClosestApproachBruteForce(benchmark::State& state)
{
    const PairScenario scenario = hundredPointPairs();
    for (auto _ : state) {
        for (const testsupport::SeededPair& pair : scenario.pairs)
            benchmark::DoNotOptimize(testsupport::bruteForceApproach(*pair.first, *pair.second));
    }
    const double pairs = static_cast<double>(scenario.pairs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs));
    state.counters["points"] = scenario.meanPoints;
    state.counters["per_pair"] = bench::timePerItem(pairs);
}
BENCHMARK(ClosestApproachBruteForce)->Unit(benchmark::kMillisecond);

// One segment-pair distance without index checks, over every seventh cell of
// the diagonal of every pair.
void SegmentPairFloor(benchmark::State& state)
{
    const PairScenario scenario = hundredPointPairs();
    struct Segments {
        osg::Vec3f a0, a1, b0, b1;
    };
    std::vector<Segments> cells;
    for (const testsupport::SeededPair& pair : scenario.pairs) {
        const osg::Vec3Array& a = *pair.first->points;
        const osg::Vec3Array& b = *pair.second->points;
        for (size_t k = 0; k + 1 < a.size() && k + 1 < b.size(); k += 7) cells.push_back({a[k], a[k + 1], b[k], b[k + 1]});
    }
    for (auto _ : state) {
        for (const Segments& cell : cells)
            benchmark::DoNotOptimize(floorbench::lineDistanceSquared(cell.a0, cell.a1, cell.b0, cell.b1));
    }
    const double evaluations = static_cast<double>(cells.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(evaluations));
    state.counters["per_cell"] = bench::timePerItem(evaluations);
}
BENCHMARK(SegmentPairFloor);

} // namespace
