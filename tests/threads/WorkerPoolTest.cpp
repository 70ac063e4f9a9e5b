// The worker pool: every item of a loop run exactly once on a lane of its
// own, the loop over only when every item is, inside events (workers spinning
// between loops) as outside them, every worker asleep once an event is over,
// and the thread count read from GORIX_THREADS.
#include "parallel/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class WorkerPoolLanes : public ::testing::TestWithParam<int> {};

TEST_P(WorkerPoolLanes, TheHostsWorkBesideALoopRunsOnceOnTheCallersThread)
{
    WorkerPool pool(GetParam());
    const std::thread::id caller = std::this_thread::get_id();
    for (size_t itemCount : {0u, 1u, 5u, 1000u}) {
        std::atomic<int> besides{0};
        std::atomic<bool> elsewhere{false};
        std::vector<int> runs(itemCount, 0);
        pool.forEach(
            itemCount, [&](size_t item, int) { ++runs[item]; },
            [&] {
                besides.fetch_add(1);
                if (std::this_thread::get_id() != caller) elsewhere.store(true);
            });
        EXPECT_EQ(besides.load(), 1) << itemCount << " items";
        EXPECT_FALSE(elsewhere.load()) << itemCount << " items: beside ran on a worker";
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<long>(itemCount)) << itemCount << " items";
    }
}

TEST_P(WorkerPoolLanes, RunsEveryItemOnceOnALaneOfItsPoolAndReturnsWhenAllAreDone)
{
    WorkerPool pool(GetParam());
    ASSERT_EQ(pool.laneCount(), GetParam() < 1 ? 1 : GetParam());
    // Loops of different sizes one after another on the same threads, also
    // loops with fewer items than lanes and with none.
    for (size_t itemCount : {0u, 1u, 3u, 1000u, 7u, 20000u}) {
        std::vector<int> runs(itemCount, 0);
        std::vector<int> lanes(itemCount, -1);
        pool.forEach(itemCount, [&](size_t item, int lane) {
            ++runs[item];
            lanes[item] = lane;
        });
        for (size_t item = 0; item < itemCount; ++item) {
            ASSERT_EQ(runs[item], 1) << "item " << item << " of " << itemCount;
            ASSERT_GE(lanes[item], 0);
            ASSERT_LT(lanes[item], pool.laneCount());
        }
    }
}

TEST_P(WorkerPoolLanes, CallsOfOneLaneNeverOverlap)
{
    WorkerPool pool(GetParam());
    std::vector<std::atomic<int>> inside(static_cast<size_t>(pool.laneCount()));
    std::atomic<int> overlaps{0};
    std::vector<long> perLaneSums(static_cast<size_t>(pool.laneCount()), 0);
    pool.forEach(5000, [&](size_t item, int lane) {
        if (inside[static_cast<size_t>(lane)].fetch_add(1) != 0) ++overlaps;
        perLaneSums[static_cast<size_t>(lane)] += static_cast<long>(item); // the lane's own slot
        inside[static_cast<size_t>(lane)].fetch_sub(1);
    });
    EXPECT_EQ(overlaps.load(), 0);
    long total = 0;
    for (long sum : perLaneSums) total += sum;
    EXPECT_EQ(total, 4999L * 5000L / 2);
}

// Runs loop number `loop` of `itemCount` items, each counting into storage
// that ends with the loop; whether every item ran once, in this loop.
::testing::AssertionResult eachItemOnceInItsOwnLoop(WorkerPool& pool, int loop, size_t itemCount)
{
    std::vector<int> runs(itemCount, 0);
    const int tag = loop;
    std::atomic<int> wrongTag{0};
    pool.forEach(itemCount, [&, tag](size_t item, int) {
        if (tag != loop) ++wrongTag;
        ++runs[item];
    });
    if (wrongTag.load() != 0) return ::testing::AssertionFailure() << "an item of loop " << loop << " ran in another";
    for (size_t item = 0; item < itemCount; ++item)
        if (runs[item] != 1)
            return ::testing::AssertionFailure() << "item " << item << " of loop " << loop << " ran " << runs[item] << " times";
    return ::testing::AssertionSuccess();
}

TEST_P(WorkerPoolLanes, ManyShortLoopsInARowEachRunOnlyTheirOwnItems)
{
    // Workers that wake after their loop has ended must not take an item of
    // the next one for their own.
    WorkerPool pool(GetParam());
    for (int loop = 0; loop < 3000; ++loop) ASSERT_TRUE(eachItemOnceInItsOwnLoop(pool, loop, static_cast<size_t>(1 + loop % 4)));
}

// One loop of laneCount() items in which no item ends before every lane has
// begun one: every worker has taken part when it returns.
void runOnEveryLane(WorkerPool& pool)
{
    const int lanes = pool.laneCount();
    std::atomic<int> begun{0};
    pool.forEach(static_cast<size_t>(lanes), [&](size_t, int) {
        begun.fetch_add(1);
        while (begun.load() < lanes) std::this_thread::yield();
    });
}

TEST_P(WorkerPoolLanes, LoopsOfAnEventRunEveryItemOnceWhateverTheWorkBetweenThem)
{
    // The caller's work between two loops shorter than the workers' spin,
    // about as long, and longer than the longest spin (the workers sleep in
    // the middle of the event and the next loop wakes them).
    const int gapsMicroseconds[] = {0, 20, WorkerPool::kSpinMicroseconds + 50, WorkerPool::kLongestSpinMicroseconds + 500};
    WorkerPool pool(GetParam());
    for (int gap : gapsMicroseconds) {
        const WorkerPool::EventScope event(pool);
        for (int loop = 0; loop < 40; ++loop) {
            const size_t itemCount = static_cast<size_t>(1 + loop % 9) * static_cast<size_t>(1 + loop % 3);
            ASSERT_TRUE(eachItemOnceInItsOwnLoop(pool, loop, itemCount)) << "gap " << gap << " us";
            std::this_thread::sleep_for(std::chrono::microseconds(gap));
        }
    }
}

// Waits until every worker sleeps. A worker spins for a while after its
// last loop and sleeps when it next runs, which on a busy machine may be
// much later: no deadline, the test's own time limit stands for one.
void waitUntilAllWorkersSleep(const WorkerPool& pool)
{
    while (pool.awakeWorkers() != 0) std::this_thread::yield();
}

TEST_P(WorkerPoolLanes, EveryWorkerSleepsOnceTheOutermostEventScopeEnds)
{
    WorkerPool pool(GetParam());
    for (int event = 0; event < 100; ++event) {
        {
            const WorkerPool::EventScope outer(pool);
            {
                const WorkerPool::EventScope inner(pool);
                runOnEveryLane(pool);
            }
            // Still inside the outer event: the workers that just ran spin on.
            runOnEveryLane(pool);
        }
        waitUntilAllWorkersSleep(pool);
    }
    // An event without a loop wakes the workers for its first loop: they
    // sleep again when it ends.
    {
        const WorkerPool::EventScope idle(pool);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    waitUntilAllWorkersSleep(pool);
}

INSTANTIATE_TEST_SUITE_P(LaneCounts, WorkerPoolLanes, ::testing::Values(0, 1, 2, 8, 15));

TEST(ThreadCountText, GivesTheLanesItNamesAndOneForAnythingElse)
{
    struct Case {
        const char* text;
        unsigned cores;
        int lanes;
        bool problem;
    };
    const Case cases[] = {
        {nullptr, 8, 1, false}, {"", 8, 1, false},     {"1", 8, 1, false},     {"2", 8, 2, false},
        {"8", 2, 8, false},     {"0", 15, 15, false},  {"0", 0, 1, false},     {"0", 1000, threads::kMaxLanes, false},
        {"256", 8, 256, false}, {"257", 8, 1, true},   {"-2", 8, 1, true},     {"abc", 8, 1, true},
        {"4x", 8, 1, true},     {" 4", 8, 1, true},    {"99999999999999999999", 8, 1, true},
    };
    for (const Case& c : cases) {
        std::string problem;
        const std::string shown = c.text ? c.text : "(unset)";
        EXPECT_EQ(threads::lanesFromText(c.text, c.cores, problem), c.lanes) << shown;
        EXPECT_EQ(!problem.empty(), c.problem) << shown << ": " << problem;
        if (c.problem) {
            EXPECT_NE(problem.find(std::string("GORIX_THREADS=") + c.text), std::string::npos) << problem;
        }
    }
}

} // namespace
