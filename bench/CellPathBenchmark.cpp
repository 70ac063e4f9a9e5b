// The pair searches of the events' 100-drop patterns on each cell path: the
// scalar cell, the SSE2 baseline and AVX2, every ordered pair from the seed
// of the all-to-all estimate, on views that carry their segment columns as
// the estimate's do. Beside the time per pair, each path's time over the
// scalar path's on the same pairs, timed alternately in the same run.
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "dataset/Drop.h"
#include "origin/CellPath.h"
#include "origin/ClosestApproach.h"
#include "origin/SegmentTable.h"
#include "tests/support/SeededPairs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace {

constexpr int kPatternDrops = 100;

struct SearchPair {
    const approach::TrajectoryView* a = nullptr;
    const approach::TrajectoryView* b = nullptr;
    osg::Vec3f seed; // m
};

// The drops' views with their columns, and every ordered pair with its seed.
struct PairSearches {
    bench::LoadedDataset dataset;
    std::vector<approach::SegmentTable> tables;
    std::vector<approach::TrajectoryView> views;
    std::vector<SearchPair> pairs;

    explicit PairSearches(long format)
        : dataset(bench::loadOneWallPattern(kPatternDrops, bench::patternExtension(format), {true, true, true}))
    {
        const std::vector<Drop*>& drops = dataset->drops;
        tables.resize(drops.size());
        std::map<const Drop*, size_t> indexOf;
        for (size_t k = 0; k < drops.size(); ++k) {
            views.push_back(drops[k]->trajectoryView());
            approach::attachSegmentTable(views.back(), tables[k]);
            indexOf[drops[k]] = k;
        }
        for (const testsupport::SeededPair& pair : testsupport::allOrderedPairs(drops))
            pairs.push_back({&views[indexOf[pair.first]], &views[indexOf[pair.second]], pair.seed});
    }

    void searchAll() const
    {
        for (const SearchPair& pair : pairs) {
            osg::Vec3f point = pair.seed;
            benchmark::DoNotOptimize(approach::trajectoryIntersection(*pair.a, *pair.b, point));
            benchmark::DoNotOptimize(point);
        }
    }
};

// Seconds of one pass over every pair on `path`, the best of `passes`.
double bestPassSeconds(const PairSearches& searches, approach::CellPath path, int passes)
{
    approach::selectCellPath(path);
    double best = 1e30;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        searches.searchAll();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Arguments: cell path (0 scalar, 1 SSE2, 2 AVX2), format (0 NFIX, 1 DXF).
void PairDescent(benchmark::State& state)
{
    const auto path = static_cast<approach::CellPath>(state.range(0));
    if (!approach::cellPathAvailable(path)) {
        state.SkipWithError("this processor has no AVX2");
        return;
    }
    const approach::CellPath before = approach::cellPath();
    bench::useLanes(1);
    const PairSearches searches(state.range(1));
    approach::selectCellPath(path);
    for (auto _ : state) searches.searchAll();

    // The ratio of the same run: the two paths in turn, the best of each.
    constexpr int kRounds = 5;
    constexpr int kPasses = 3;
    double pathSeconds = 1e30;
    double scalarSeconds = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        pathSeconds = std::min(pathSeconds, bestPassSeconds(searches, path, kPasses));
        scalarSeconds = std::min(scalarSeconds, bestPassSeconds(searches, approach::CellPath::Scalar, kPasses));
    }
    approach::selectCellPath(before);

    const double pairs = static_cast<double>(searches.pairs.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs));
    state.counters["per_pair"] = bench::timePerItem(pairs);
    state.counters["vs_scalar"] = pathSeconds / scalarSeconds;
}
BENCHMARK(PairDescent)->ArgNames({"cells", "dxf"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
