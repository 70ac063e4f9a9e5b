// The other long phases of a dataset's work tell the host how far they got:
// on the host's thread, counted up to all drops, whatever the number of
// threads; a phase shorter than the plug-in's delay says nothing.
#include "origin/estimate/SearchProgress.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    std::thread::id host = std::this_thread::get_id();
    std::vector<PhaseProgress> reports;
    bool offHostThread = false;
};

void keep(const PhaseProgress& progress, void* context)
{
    Seen& seen = *static_cast<Seen*>(context);
    if (std::this_thread::get_id() != seen.host) seen.offHostThread = true;
    seen.reports.push_back(progress);
}

class PhaseProgressTest : public testsupport::PluginFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PhaseProgressTest, TrajectoriesReportOnTheHostThreadOnceTheDelayHasPassed)
{
    plugin->workerPool = std::make_unique<WorkerPool>(GetParam());
    Gorix* dataset = openText("drops.nfi", "");
    for (int k = 0; k < 300; ++k) {
        const float y = 0.001f * static_cast<float>(k);
        testsupport::addStraightDrop(*dataset, {0.0f, y, 1.0f}, {2.0f, y, 1.2f}, 8);
    }
    Seen seen;
    plugin->phaseProgressHook = keep;
    plugin->phaseProgressContext = &seen;

    dataset->updateAllTrajectories();
    EXPECT_TRUE(seen.reports.empty()) << "a short phase reported";

    plugin->phaseProgressAfter = 0.0;
    dataset->updateAllTrajectories();
    plugin->phaseProgressHook = nullptr;
    EXPECT_FALSE(seen.offHostThread);
    ASSERT_FALSE(seen.reports.empty());
    const PhaseProgress& last = seen.reports.back();
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(std::string(last.phase), "trajectories");
    EXPECT_EQ(std::string(last.unit), "drops");
    EXPECT_EQ(last.total, 300u);
    EXPECT_EQ(last.done, 300u);
    EXPECT_EQ(last.source.owner, dataset);
    for (size_t k = 0; k + 1 < seen.reports.size(); ++k) EXPECT_FALSE(seen.reports[k].finished);
}

INSTANTIATE_TEST_SUITE_P(Lanes, PhaseProgressTest, ::testing::Values(1, 4));

} // namespace
