// A long origin estimate tells the host how far it has got: on the host's
// thread, rows counted up to all of them, whatever the number of threads;
// a short estimate and a plug-in without a hook stay silent.
#include "origin/estimate/SearchProgress.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Each test points the plug-in's hook at keep() and the hook's context at a Seen on its own stack,
// runs computeOrigin(), then checks the collected reports in the order they came. Seen takes the
// thread that constructs it as the host, so it has to be built on the thread that calls
// computeOrigin(). The hook is cleared before the reports are read, and the same checks must hold
// with one lane and with four.
struct Seen {
    std::thread::id host = std::this_thread::get_id();
    std::vector<EstimateProgress> reports;
    bool offHostThread = false;
};

void keep(const EstimateProgress& progress, void* context)
{
    // `context` must point to a live Seen. Nothing is locked, as reports are expected from the
    // host's thread alone; a call from another thread is only flagged here, and the test asserts
    // on the flag afterwards.
    Seen& seen = *static_cast<Seen*>(context);
    if (std::this_thread::get_id() != seen.host) seen.offHostThread = true;
    seen.reports.push_back(progress);
}

class EstimateProgressTest : public testsupport::PluginFixture, public ::testing::WithParamInterface<int> {
protected:
    // `rows` upper drops against one lower one, side against side: one row
    // of pairs per upper drop.
    Gorix* datasetWithRows(int rows)
    {
        Gorix* dataset = openText("rows" + std::to_string(rows) + ".nfi", "");
        for (int k = 0; k < rows; ++k) {
            // Row k lies at y = k / 1000, so 50 rows span 0 to 0.049. At x = 1 each is halfway, at
            // z = 1.1, where the lower drop crosses it as long as y stays below 1.
            const float y = 0.001f * static_cast<float>(k);
            testsupport::addStraightDrop(*dataset, {0.0f, y, 1.0f}, {2.0f, y, 1.2f}, 8);
        }
        // Has to be added last: the split below takes the final drop as the whole lower half.
        testsupport::addStraightDrop(*dataset, {1.0f, -1.0f, 1.1f}, {1.0f, 1.0f, 1.1f}, 8);
        dataset->upperHalfDrops.assign(dataset->drops.begin(), dataset->drops.end() - 1);
        dataset->lowerHalfDrops.assign(dataset->drops.end() - 1, dataset->drops.end());
        return dataset;
    }
};

TEST_P(EstimateProgressTest, CountsTheRowsOnTheHostThreadUpToAllOfThem)
{
    plugin->workerPool = std::make_unique<WorkerPool>(GetParam());
    plugin->allToAllButton->setState(false);
    Gorix* large = datasetWithRows(static_cast<int>(kEstimateProgressRows) + 200);
    Gorix* small = datasetWithRows(50);
    Seen seen;
    plugin->estimateProgressHook = keep;
    plugin->estimateProgressContext = &seen;

    // Runs before the large one because both write to the same Seen, which must still be empty
    // here.
    small->computeOrigin();
    EXPECT_TRUE(seen.reports.empty()) << "an estimate of 50 rows reported progress";
    large->computeOrigin();
    plugin->estimateProgressHook = nullptr;

    ASSERT_FALSE(seen.reports.empty());
    EXPECT_FALSE(seen.offHostThread);
    size_t previous = 0;
    for (const EstimateProgress& report : seen.reports) {
        EXPECT_EQ(report.source.owner, large);
        EXPECT_EQ(report.rows, kEstimateProgressRows + 200);
        // Equal counts in a row are allowed; only a step backwards fails.
        EXPECT_GE(report.rowsDone, previous);
        EXPECT_LE(report.rowsDone, report.rows);
        previous = report.rowsDone;
    }
    EXPECT_EQ(seen.reports.back().rowsDone, seen.reports.back().rows);
    EXPECT_NE(large->originLabel->getLabel(), "origin:") << "the estimate found nothing to count";
}

TEST_P(EstimateProgressTest, RowsSearchedAgainReportAPassOfTheirOwnAfterTheFirst)
{
    plugin->workerPool = std::make_unique<WorkerPool>(GetParam());
    plugin->allToAllButton->setState(false);
    const size_t rows = kEstimateProgressRows + 200;
    Gorix* large = datasetWithRows(static_cast<int>(rows));
    large->estimatePointBudget = 0; // rows kept up to the first that met
    Seen seen;
    plugin->estimateProgressHook = keep;
    plugin->estimateProgressContext = &seen;
    large->computeOrigin();
    plugin->estimateProgressHook = nullptr;

    ASSERT_TRUE(large->estimateSearchedTwice()) << large->originLabel->getLabel();
    EXPECT_FALSE(seen.offHostThread);
    // Both ends hold an index plus one, so 0 means never reached: if the last of 5 reports
    // completes the second pass, its end is 5, the number of reports.
    size_t firstPassEnd = 0;
    size_t secondPassEnd = 0;
    size_t secondPassRows = 0;
    for (size_t k = 0; k < seen.reports.size(); ++k) {
        const EstimateProgress& report = seen.reports[k];
        if (!report.secondPass) {
            EXPECT_EQ(secondPassEnd, 0u) << "a report of the first pass came after the second pass began";
            EXPECT_EQ(report.rows, rows);
            if (report.rowsDone == rows) firstPassEnd = k + 1;
        } else {
            // The first report of the second pass sets the total that its later reports must
            // repeat.
            if (secondPassRows == 0) secondPassRows = report.rows;
            EXPECT_EQ(report.rows, secondPassRows);
            EXPECT_LE(report.rows, rows) << "the second pass searches only the rows not kept";
            EXPECT_LE(report.rowsDone, report.rows);
            if (report.rowsDone == report.rows) secondPassEnd = k + 1;
        }
    }
    EXPECT_GT(firstPassEnd, 0u) << "the first pass never reported all its rows";
    EXPECT_EQ(secondPassEnd, seen.reports.size()) << "the second pass did not end the reports with all its rows";
}

INSTANTIATE_TEST_SUITE_P(Lanes, EstimateProgressTest, ::testing::Values(1, 4));

} // namespace
