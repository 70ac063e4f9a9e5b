/*
 * Keeps one plug-in and one scratch directory for the process, both made on first use, and loads
 * datasets through that plug-in. The worker pool and the toggles belong to the shared plug-in, so
 * a setting made for one benchmark stays until another call changes it. Loading a pattern writes
 * its file, sets the toggles, loads by path and sets them again; the returned object unloads by
 * the same path.
 */
#include "bench/BenchEnvironment.h"

#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace bench {

GorixPlugin& plugin()
{
    // Held by a pointer that is never deleted, so the plug-in's destructor does not run at exit.
    static GorixPlugin* const created = [] {
        QuietStandardError quiet;
        auto* made = new GorixPlugin;
        made->init();
        return made;
    }();
    return *created;
}

const testsupport::ScratchDirectory& scratch()
{
    static const testsupport::ScratchDirectory directory;
    return directory;
}

int threadedLanes()
{
    const char* text = std::getenv("GORIX_THREADS");
    std::string problem;
    const int lanes = threads::lanesFromText(text ? text : "0", std::thread::hardware_concurrency(), problem);
    // A problem is only reported; the count returned with it is still used.
    if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
    return lanes;
}

std::vector<int64_t> laneArguments()
{
    // Cached, so the environment is read once for all argument lists.
    static const int threaded = threadedLanes();
    if (threaded == 1) return {1};
    return {1, threaded};
}

bool instructionSetArgument(benchmark::State& state, int index, origin::InstructionSet& set)
{
    // Written even when the result is false, so callers must return on false before using it.
    set = static_cast<origin::InstructionSet>(state.range(index));
    if (origin::instructionSetAvailable(set)) return true;
    state.SkipWithError("this processor does not run this path");
    return false;
}

void useLanes(int64_t lanes)
{
    GorixPlugin& shell = plugin();
    if (shell.workerPool->laneCount() == lanes) return;
    shell.workerPool = nullptr; // joins the old threads first
    shell.workerPool = std::make_unique<WorkerPool>(static_cast<int>(lanes));
}

void setToggles(const GlobalToggles& toggles)
{
    GorixPlugin& shell = plugin();
    shell.airResistanceButton->setState(toggles.airResistance);
    shell.allToAllButton->setState(toggles.allToAll);
    shell.originTypeButton->setState(toggles.originComputation);
}

LoadedDataset::LoadedDataset(const std::string& path) : path_(path)
{
    QuietStandardError quiet;
    plugin().loadDataset(path_.c_str(), nullptr);
    // Looked up by the path just loaded; at() throws if nothing was registered under it, so a
    // constructed object holds an entry.
    dataset_ = plugin().datasetsByName.at(path_);
}

LoadedDataset LoadedDataset::empty(const std::string& fileName)
{
    return LoadedDataset(scratch().write(fileName, ""));
}

LoadedDataset::LoadedDataset(LoadedDataset&& other) noexcept : path_(std::move(other.path_)), dataset_(other.dataset_)
{
    // Leaves the source's destructor nothing to unload, so the dataset is unloaded once.
    other.dataset_ = nullptr;
}

LoadedDataset::~LoadedDataset()
{
    if (!dataset_) return;
    QuietStandardError quiet;
    const int status = plugin().unloadDataset(path_.c_str());
    assert(status == 0 && "the benchmark's dataset was unloaded behind its back");
    (void)status;
}

LoadedDataset loadOneWallPattern(int dropCount, const std::string& extension, const GlobalToggles& toggles)
{
    // 100 drops with ".nfix" give "one-wall-100.nfix"; a repeated call with the same arguments
    // rewrites that file.
    const std::string path = scratch().pathOf("one-wall-" + std::to_string(dropCount) + extension);
    const bool written = stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::oneWallPattern(dropCount, 1)));
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    // Needed before the load too, because the estimate run during loading reads them.
    setToggles(toggles);
    LoadedDataset dataset(path);
    setToggles(toggles);
    return dataset;
}

QuietStandardError::QuietStandardError()
{
    // Text buffered so far still goes to the real stream.
    std::fflush(stderr);
    // Saves whatever the descriptor points to now, so nested objects restore in reverse order.
    saved_ = dup(STDERR_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    if (sink < 0) return;
    dup2(sink, STDERR_FILENO);
    close(sink);
}

QuietStandardError::~QuietStandardError()
{
    if (saved_ < 0) return;
    // Flushed before restoring, so text buffered while quiet goes to the sink.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

} // namespace bench
