// What every benchmark runs in: one plug-in created as the host creates it,
// a scratch directory for stain files, and datasets loaded and unloaded
// through the plug-in's registry.
#pragma once

#include "dataset/Gorix.h"
#include "parallel/InstructionSet.h"
#include "plugin/GorixPlugin.h"
#include "tests/support/ScratchDirectory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The plug-in of the benchmark run (created on first use, then kept).
GorixPlugin& plugin();
// The run's scratch directory, removed at exit.
const testsupport::ScratchDirectory& scratch();

// The thread count of the threaded figures: GORIX_THREADS read as the
// plug-in reads it, except that unset means one thread per core.
int threadedLanes();
// The thread counts every threaded figure is reported for: 1 and
// threadedLanes() (once when they are the same).
std::vector<int64_t> laneArguments();
// Gives the run's plug-in a worker pool of `lanes` threads, a new one only
// when the count changes (the plug-in makes its pool once; a benchmark run
// changes it between benchmarks, never inside one).
void useLanes(int64_t lanes);

// The instruction set that argument `index` of `state` names (0 scalar,
// 1 SSE2, 2 AVX2) in `set`; false, with the benchmark skipped, when this
// processor does not run it.
bool instructionSetArgument(benchmark::State& state, int index, origin::InstructionSet& set);

// Sets the plug-in's global toggles the way a benchmark needs them.
struct GlobalToggles {
    bool airResistance = true;
    bool allToAll = true;
    bool originComputation = true;
};
void setToggles(const GlobalToggles& toggles);

// A dataset loaded through the plug-in for the lifetime of the object and
// unloaded at its end. An empty file of the given name gives a dataset
// without drops whose reader set the panel and the floor up.
class LoadedDataset {
public:
    // Loads the file at `path`.
    explicit LoadedDataset(const std::string& path);
    // Writes an empty file named `fileName` into the scratch directory and loads it.
    static LoadedDataset empty(const std::string& fileName);
    ~LoadedDataset();
    LoadedDataset(LoadedDataset&& other) noexcept;
    LoadedDataset(const LoadedDataset&) = delete;
    LoadedDataset& operator=(const LoadedDataset&) = delete;
    LoadedDataset& operator=(LoadedDataset&&) = delete;

    Gorix& operator*() const { return *dataset_; }
    Gorix* operator->() const { return dataset_; }

private:
    std::string path_;
    Gorix* dataset_ = nullptr;
};

// The one-wall pattern of the stain simulator (`dropCount` drops, seed 1)
// written as a stain file whose name ends in `extension` (".nfix", ".nfi" or
// ".gorixdxf") and loaded with the given toggles; the load runs the first
// origin estimate. The toggles are set again after the reader, which may
// switch some on.
LoadedDataset loadOneWallPattern(int dropCount, const std::string& extension, const GlobalToggles& toggles);

// Sends the standard error stream to /dev/null while it lives: the origin
// line of every panel event would otherwise flood the benchmark's output.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

} // namespace bench
