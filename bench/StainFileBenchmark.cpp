// Reading large stain files: the reader with every drop and its first
// trajectory, its peak memory, and apart from it the dataset's first origin
// estimate, which is quadratic in the drops.
//
// A dataset loads its file in its constructor and then runs the first
// estimate; for 10,000 stains that is 10^8 pair searches. To time the reader
// alone, each run makes a dataset from an empty file of the same format (its
// panel and reader settings as for the real file) and calls the reader member
// (loadNFIX, loadNFI, loadDXF) on the large file.
#include "bench/AllocationCounter.h"
#include "bench/BenchCounters.h"
#include "bench/BenchEnvironment.h"
#include "dataset/Drop.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/pairs/SegmentTable.h"
#include "origin/estimate/StreamedEstimate.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

enum Format { kNfix = 0, kNfi = 1, kDxf = 2 };

std::string extensionOf(long format)
{
    if (format == kNfix) return ".nfix";
    if (format == kNfi) return ".nfi";
    return ".gorixdxf";
}

// The one-wall pattern of `stains` stains written in the format, once per run.
const std::string& patternFile(int stains, long format)
{
    static std::map<std::pair<int, long>, std::string> written;
    const auto key = std::make_pair(stains, format);
    const auto found = written.find(key);
    if (found != written.end()) return found->second;
    const std::string path = bench::scratch().pathOf("large-" + std::to_string(stains) + extensionOf(format));
    if (!stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::oneWallPattern(stains, 1)))) std::abort();
    return written.emplace(key, path).first->second;
}

void readInto(Gorix& dataset, long format, const std::string& path)
{
    if (format == kNfix) dataset.loadNFIX(path);
    else if (format == kNfi) dataset.loadNFI(path);
    else dataset.loadDXF(path);
}

size_t pointCount(const Gorix& dataset)
{
    size_t points = 0;
    for (const Drop* drop : dataset.drops) points += drop->points->size();
    return points;
}

// Arguments: stains, format (0 NFIX, 1 NFI, 2 DXF).
void ReadStainFile(benchmark::State& state)
{
    const long format = state.range(1);
    const std::string& path = patternFile(static_cast<int>(state.range(0)), format);
    bench::QuietStandardError quiet;
    size_t drops = 0;
    size_t points = 0;
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench::setToggles({true, true, true});
            const bench::LoadedDataset dataset = bench::LoadedDataset::empty("reader" + extensionOf(format));
            const size_t before = allocation::liveBytes();
            allocation::resetPeak();
            state.ResumeTiming();
            readInto(*dataset, format, path);
            state.PauseTiming();
            peak = allocation::peakBytes() - before;
            drops = dataset->drops.size();
            points = pointCount(*dataset);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(drops));
    state.counters["drops"] = static_cast<double>(drops);
    state.counters["points"] = static_cast<double>(points);
    state.counters["per_stain"] = bench::timePerItem(static_cast<double>(drops));
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["B_per_stain"] = static_cast<double>(peak) / static_cast<double>(drops);
    state.counters["B_per_point"] = static_cast<double>(peak) / static_cast<double>(points);
}
BENCHMARK(ReadStainFile)
    ->ArgNames({"stains", "format"})
    ->ArgsProduct({{5000, 10000}, {kNfix, kNfi, kDxf}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The first origin estimate of a loaded file, all to all, on its own, and
// the memory it takes beside the dataset (its peak above what was alive
// before, per stain). Its cost per pair holds for any size up to the point
// budget; the counter at_10000_s is the time per pair × 10^8, the pairs of
// 10,000 stains. Past the room of the budget's points the estimate keeps
// the end cells of the leading rows' searches and makes their points again
// for the deviation (remade_rows, the share of the rows), and searches the
// rows past them again (searched_twice 1).
void FirstOriginEstimate(benchmark::State& state)
{
    bench::useLanes(state.range(2));
    const long format = state.range(1);
    const std::string& path = patternFile(static_cast<int>(state.range(0)), format);
    bench::setToggles({true, true, true});
    const bench::LoadedDataset dataset = bench::LoadedDataset::empty("estimate" + extensionOf(format));
    dataset->reusePairSearches = false; // a first estimate has nothing to reuse
    {
        bench::QuietStandardError quiet;
        readInto(*dataset, format, path);
    }
    size_t peak = 0;
    for (auto _ : state) {
        const size_t before = allocation::liveBytes();
        allocation::resetPeak();
        dataset->computeOrigin();
        peak = allocation::peakBytes() - before;
        benchmark::DoNotOptimize(dataset->origin);
    }
    const double drops = static_cast<double>(dataset->drops.size());
    const double pairs = drops * (drops - 1.0);
    state.counters["pairs"] = pairs;
    state.counters["per_pair"] = bench::timePerItem(pairs);
    state.counters["at_10000_s"] = bench::timePerItem(pairs / 1e8);
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["B_per_stain"] = static_cast<double>(peak) / drops;
    state.counters["searched_twice"] = dataset->estimateSearchedTwice() ? 1.0 : 0.0;
    state.counters["remade_rows"] = static_cast<double>(dataset->estimateRowsRemade()) / drops;
}
// NFIX at three sizes, so that the memory shows its growth; DXF at 1,000.
void estimateSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t lanes : bench::laneArguments()) {
        for (int64_t stains : {1000, 5000, 10000}) benchmark->Args({stains, kNfix, lanes});
        benchmark->Args({1000, kDxf, lanes});
    }
}
BENCHMARK(FirstOriginEstimate)
    ->ArgNames({"stains", "format", "threads"})
    ->Apply(estimateSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The two-wall pattern of a scanned wall as bench/large-files.py makes it
// (seed 1, angles with 2 degrees and widths with 5 % measuring noise), as
// NFI, once per run.
const std::string& scannedWallFile(int stains)
{
    static std::map<int, std::string> written;
    const auto found = written.find(stains);
    if (found != written.end()) return found->second;
    stainsim::PatternSettings pattern = stainsim::twoWallPattern(stains, 1);
    pattern.angleNoiseDegrees = 2.0;
    pattern.widthNoisePercent = 5.0;
    const std::string path = bench::scratch().pathOf("wall-" + std::to_string(stains) + ".nfi");
    if (!stainsim::writeStainFile(path, stainsim::simulatePattern(pattern))) std::abort();
    return written.emplace(stains, path).first->second;
}

// The floor of a large file's first estimate: its pair searches alone, on
// one thread, in the estimate's own order (a tile of 64 rows, spread over
// the file, searched 32 partners at a time across the tile), without the
// sums, the kept cells or the second pass. per_pair is a search's time;
// one_pass_8_threads_s the first pass of every pair at that rate shared by
// eight threads, the figure the estimate's first pass is held to.
void PairSearchFloor(benchmark::State& state)
{
    const int stains = static_cast<int>(state.range(0));
    bench::setToggles({true, true, true});
    const bench::LoadedDataset dataset = bench::LoadedDataset::empty("floor.nfi");
    {
        bench::QuietStandardError quiet;
        dataset->loadNFI(scannedWallFile(stains));
    }
    const size_t n = dataset->drops.size();
    std::vector<origin::DropView> views;
    std::vector<approach::SegmentTable> tables(n);
    for (size_t k = 0; k < n; ++k) {
        const Drop& drop = *dataset->drops[k];
        views.push_back({drop.trajectoryView(), drop.position, drop.velocity});
        approach::attachSegmentTable(views.back().trajectory, tables[k]);
    }
    std::vector<osg::Vec3f> directions;
    origin::fillUnitDirections(views, directions);
    const float threshold = origin::angleThreshold(20.0f);
    constexpr size_t kRows = origin::StreamedEstimate::kTileRows;
    std::vector<std::vector<osg::Vec3f>> points(kRows);
    std::vector<size_t> partners;
    size_t met = 0;
    for (auto _ : state) {
        for (std::vector<osg::Vec3f>& row : points) row.clear();
        for (size_t first = 0; first < n; first += origin::StreamedEstimate::kTileColumns) {
            const origin::ColumnRange columns{first, first + origin::StreamedEstimate::kTileColumns};
            for (size_t r = 0; r < kRows; ++r) {
                origin::searchAllToAllRow(views, directions, threshold, r * n / kRows, points[r], partners, nullptr,
                                          columns);
                partners.clear();
            }
        }
        met = 0;
        for (const std::vector<osg::Vec3f>& row : points) met += row.size();
        benchmark::DoNotOptimize(met);
    }
    const double pairs = static_cast<double>(kRows) * static_cast<double>(n - 1);
    const double allPairs = static_cast<double>(n) * static_cast<double>(n - 1);
    state.counters["per_pair"] = bench::timePerItem(pairs);
    state.counters["one_pass_8_threads_s"] = bench::timePerItem(pairs * 8.0 / allPairs);
    state.counters["met"] = static_cast<double>(met) / pairs;
}
BENCHMARK(PairSearchFloor)->ArgNames({"stains"})->Arg(18700)->Unit(benchmark::kMillisecond)->Iterations(3);

// A user's load of a large NFIX file through the plug-in's registry: the
// reader, every first trajectory, the first estimate all to all and the fit,
// with the peak of the memory taken (above what was alive before) and its
// bytes per stain.
void LoadStainFile(benchmark::State& state)
{
    bench::useLanes(state.range(1));
    const std::string& path = patternFile(static_cast<int>(state.range(0)), kNfix);
    bench::setToggles({true, true, true});
    bench::QuietStandardError quiet;
    size_t peak = 0;
    double drops = 0.0;
    for (auto _ : state) {
        const size_t before = allocation::liveBytes();
        allocation::resetPeak();
        {
            const bench::LoadedDataset dataset(path);
            peak = allocation::peakBytes() - before;
            drops = static_cast<double>(dataset->drops.size());
            benchmark::DoNotOptimize(dataset->origin);
            state.PauseTiming(); // the unload is not the load's
        }
        state.ResumeTiming();
    }
    state.counters["drops"] = drops;
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["B_per_stain"] = static_cast<double>(peak) / drops;
}
BENCHMARK(LoadStainFile)
    ->ArgNames({"stains", "threads"})
    ->ArgsProduct({{1000, 5000, 10000}, bench::laneArguments()})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
