#include "BenchEnvironment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>

namespace bench {

GorixPlugin& plugin()
{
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
    dataset_ = plugin().datasetsByName.at(path_);
}

LoadedDataset LoadedDataset::empty(const std::string& fileName)
{
    return LoadedDataset(scratch().write(fileName, ""));
}

LoadedDataset::LoadedDataset(LoadedDataset&& other) noexcept : path_(std::move(other.path_)), dataset_(other.dataset_)
{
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

QuietStandardError::QuietStandardError()
{
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    if (sink < 0) return;
    dup2(sink, STDERR_FILENO);
    close(sink);
}

QuietStandardError::~QuietStandardError()
{
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

} // namespace bench
