// The pair searches of the events' 100-drop patterns on each cell path: the
// scalar cell, the SSE2 baseline and AVX2, every ordered pair from the seed
// of the all-to-all estimate, on views that carry their segment columns as
// the estimate's do. Beside the time per pair, each path's time over the
// scalar path's on the same pairs, timed alternately in the same run. And
// the same descents with several in flight at once on one thread, against
// one after another.
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "bench/BenchFormats.h"
#include "bench/DescentSlots.h"
#include "dataset/Drop.h"
#include "origin/pairs/CellPath.h"
#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/SegmentTable.h"
#include "tests/support/SeededPairs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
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
    approach::CellPath path;
    if (!bench::instructionSetArgument(state, 0, path)) return;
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

// A pair's descent ready to start: the two trajectories' columns and the
// start cell the seed selects.
struct StartedDescent {
    approach::SegmentColumns a;
    approach::SegmentColumns b;
    int i = 0;
    int j = 0;
};

// Where a descent ended, the highest centres it reached, and its squared
// distance (m²); -1 when it met nothing.
struct DescentEnd {
    int i = 0;
    int j = 0;
    int highestI = 0;
    int highestJ = 0;
    float valueSquared = -1.0f;

    bool operator==(const DescentEnd& other) const
    {
        return i == other.i && j == other.j && highestI == other.highestI && highestJ == other.highestJ &&
               std::memcmp(&valueSquared, &other.valueSquared, sizeof(float)) == 0;
    }
};

// Every pair's start cell (the searches' own lookups), on every pair of
// `searches`; the trajectories carry their columns.
std::vector<StartedDescent> startedDescents(const PairSearches& searches)
{
    std::vector<StartedDescent> started;
    for (const SearchPair& pair : searches.pairs) {
        int i = 0;
        int j = 0;
        approach::startSegments(*pair.a, *pair.b, pair.seed, i, j);
        started.push_back({pair.a->segments->columns(), pair.b->segments->columns(), i, j});
    }
    return started;
}

// The end of a descent that stopped with `outcome` (0 or -1) at cell (i, j)
// whose value is `centreValue` (m²).
DescentEnd endOf(int i, int j, int highestI, int highestJ, float centreValue, int outcome)
{
    return {i, j, highestI, highestJ, outcome < 0 ? -1.0f : centreValue};
}

// Every descent one after another, the search's own descent.
void descendOneAfterAnother(approach::CellPath path, const std::vector<StartedDescent>& started,
                            std::vector<DescentEnd>& ends)
{
    for (size_t k = 0; k < started.size(); ++k) {
        approach::cells::DescentState state;
        state.i = started[k].i;
        state.j = started[k].j;
        state.highestI = state.i;
        state.highestJ = state.j;
        const int outcome = approach::descendCells(path, started[k].a, started[k].b, state);
        ends[k] = endOf(state.i, state.j, state.highestI, state.highestJ, state.centreValue, outcome);
    }
}

// Every descent, `slotCount` in flight at once, a slot refilled from the
// queue as its descent ends. Returns the speculative runs evaluated.
unsigned long descendInSlots(approach::CellPath path, int slotCount, const std::vector<StartedDescent>& started,
                             std::vector<DescentEnd>& ends)
{
    benchslots::DescentSlots slots;
    slots.slotCount = slotCount;
    size_t pairOf[benchslots::DescentSlots::kMaxSlots] = {};
    size_t next = 0;
    auto refill = [&](int s) {
        if (next == started.size()) return;
        const StartedDescent& d = started[next];
        benchslots::SlotDescent& slot = slots.slot[s];
        slot = benchslots::SlotDescent();
        slot.a = d.a;
        slot.b = d.b;
        slot.i = slot.highestI = d.i;
        slot.j = slot.highestJ = d.j;
        slot.active = true;
        pairOf[s] = next++;
    };
    for (int s = 0; s < slotCount; ++s) refill(s);
    int outcome = 0;
    for (int s = benchslots::advanceOn(path, slots, outcome); s >= 0; s = benchslots::advanceOn(path, slots, outcome)) {
        const benchslots::SlotDescent& ended = slots.slot[s];
        ends[pairOf[s]] = endOf(ended.i, ended.j, ended.highestI, ended.highestJ, ended.centreValue, outcome);
        refill(s);
    }
    return slots.runs;
}

double secondsOf(const std::function<void()>& pass)
{
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The descents of `PairDescent` (from their start cells: the lookups are
// made before) with several in flight at once on one thread, against the
// same descents one after another. Arguments: cell path (1 SSE2, 2 AVX2),
// format (0 NFIX, 1 DXF), descents in flight (1 to 4). `vs_one_by_one`: the
// time over that of the one-after-another descents, timed in turn in the
// same run, the best pass of each; `runs_per_pair`: the speculative runs a
// descent takes. Fails when a descent in a slot ends elsewhere than alone.
void PairDescentSlots(benchmark::State& state)
{
    approach::CellPath path;
    if (!bench::instructionSetArgument(state, 0, path)) return;
    const int slotCount = static_cast<int>(state.range(2));
    bench::useLanes(1);
    const PairSearches searches(state.range(1));
    const std::vector<StartedDescent> started = startedDescents(searches);
    std::vector<DescentEnd> inSlots(started.size());
    std::vector<DescentEnd> oneByOne(started.size());
    for (auto _ : state) {
        descendInSlots(path, slotCount, started, inSlots);
        benchmark::DoNotOptimize(inSlots.data());
    }
    const unsigned long runs = descendInSlots(path, slotCount, started, inSlots);
    descendOneAfterAnother(path, started, oneByOne);
    if (inSlots != oneByOne) {
        state.SkipWithError("a descent in a slot ended elsewhere than alone");
        return;
    }

    constexpr int kRounds = 7;
    double slotSeconds = 1e30;
    double oneByOneSeconds = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        slotSeconds = std::min(slotSeconds, secondsOf([&] { descendInSlots(path, slotCount, started, inSlots); }));
        oneByOneSeconds = std::min(oneByOneSeconds, secondsOf([&] { descendOneAfterAnother(path, started, oneByOne); }));
    }
    const double pairs = static_cast<double>(started.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs));
    state.counters["per_pair"] = bench::timePerItem(pairs);
    state.counters["vs_one_by_one"] = slotSeconds / oneByOneSeconds;
    state.counters["runs_per_pair"] = static_cast<double>(runs) / pairs;
}
BENCHMARK(PairDescentSlots)
    ->ArgNames({"cells", "dxf", "slots"})
    ->ArgsProduct({{1, 2}, {0, 1}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

} // namespace
