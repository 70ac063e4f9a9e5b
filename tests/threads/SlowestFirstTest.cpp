// The estimate's tiles handed out slowest first: the order itself, and an
// estimate of rows of very different widths, timed on a clock of the test's
// own, whose second run hands its rows out widest first and still gives one
// thread's sums, counts and progress, bit for bit.
#include "origin/estimate/HandOutOrder.h"
#include "origin/estimate/StreamedEstimate.h"
#include "parallel/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// Tests the hand-out order at three levels: the sort on tables of times, the HandOutOrder that
// carries times from one loop to the next, and a whole StreamedEstimate over made-up rows. For the
// last, runEstimate supplies a row search computed from formulas and gathers sums, counts,
// progress and starting order into an Outcome. The Outcome of one thread is the reference for two
// runs on four threads. Those two must share one estimate object, since the second goes by the
// times the first left in it.
struct OrderCase {
    const char* name;
    std::vector<uint64_t> nanoseconds;
    std::vector<uint32_t> order;
};

// `order` lists item indices, not ranks: of the times 5, 90, 20, 60, item 1 took longest, then 3,
// 2 and 0. Equal times keep the lower index first, so 30, 80, 30, 80, 10 has just one right
// answer: 1, 3, 0, 2, 4.
const OrderCase kOrderCases[] = {
    {"None", {}, {}},
    {"One", {7}, {0}},
    {"LongestFirst", {5, 90, 20, 60}, {1, 3, 2, 0}},
    {"TiesInIncreasingOrder", {30, 80, 30, 80, 10}, {1, 3, 0, 2, 4}},
    {"AllUntimedKeepIncreasingOrder", {0, 0, 0}, {0, 1, 2}},
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class SlowestFirst : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SlowestFirst, OrdersTheItemsByTheirTimesLongestFirst)
{
    std::vector<uint32_t> order{99, 98}; // what was there before is replaced
    origin::slowestFirst(GetParam().nanoseconds, order);
    EXPECT_EQ(order, GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Times, SlowestFirst, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// One object goes through the whole sequence, and each begin is judged by what the calls before it
// left behind, so the steps cannot be swapped.
TEST(HandOutOrder, ReordersOnlyTheSameLoopOnceItWasTimed)
{
    origin::HandOutOrder order;
    order.begin(3, true, true);
    EXPECT_FALSE(order.reordered()) << "a first run has no times to go by";
    order.noteTime(0, 10);
    order.noteTime(1, 30);
    order.noteTime(2, 20);
    // The times 10, 30, 20 noted above give the order 1, 2, 0.
    order.begin(3, true, true);
    ASSERT_TRUE(order.reordered());
    EXPECT_EQ(order.itemAt(0), 1u);
    EXPECT_EQ(order.itemAt(1), 2u);
    EXPECT_EQ(order.itemAt(2), 0u);
    order.begin(3, false, true);
    EXPECT_FALSE(order.reordered()) << "another loop's times stand for nothing";
    order.begin(4, true, true);
    EXPECT_FALSE(order.reordered()) << "times of three items for a loop of four";
    // With the last argument false the loop is neither reordered nor timed, which leaves the next
    // begin without times although its count and loop match.
    order.begin(4, true, false);
    EXPECT_FALSE(order.reordered()) << "an order that is not to be changed";
    EXPECT_FALSE(order.timed());
    order.begin(4, true, true);
    EXPECT_FALSE(order.reordered()) << "the last run was not timed";
}

// Rows of pairs whose widths (pairs met) differ a hundredfold, one row
// (kWideRow) much the widest; each pair's point from its row and partner,
// so that a row summed out of its turn changes the sum's bits.
constexpr size_t kRows = 40;
constexpr size_t kPartners = 40;
constexpr size_t kWideRow = 29;

// Row 29 meets 40 partners, the others 0 to 4: row 3 gives 21 % 5 = 1, and every row divisible by
// 5 is empty, so rows without pairs are covered too.
size_t widthOf(size_t row) { return row == kWideRow ? kPartners : (row * 7) % 5; }

// Depends on nothing but its arguments, so a row searched again yields the same bits as the first
// time.
osg::Vec3f pointOf(size_t row, size_t partner)
{
    const float r = static_cast<float>(row);
    const float p = static_cast<float>(partner);
    return osg::Vec3f(0.1f * r + 0.0137f * p, 1.0f / (1.0f + r + 3.0f * p), 0.333f * p - 0.071f * r);
}

// The tiles' clock: each thread's own, moved on by the searches alone, so a
// tile's time is the work of its rows (kPairNanoseconds a pair met) whatever
// the machine's load and however the threads are scheduled.
constexpr uint64_t kPairNanoseconds = 1000;
thread_local uint64_t searchedNanoseconds = 0;
uint64_t searchClock() { return searchedNanoseconds; }

// The rows each thread began, in the order it began them, per pass.
struct RowsBegun {
    std::mutex mutex;
    std::map<std::thread::id, std::vector<size_t>> byThread[2]; // [0] first pass, [1] deviation pass

    void note(bool firstPass, size_t row)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        byThread[firstPass ? 0 : 1][std::this_thread::get_id()].push_back(row);
    }
};

struct Outcome {
    origin::StreamedResult result;
    std::vector<int> rowPairs;
    std::vector<int> partnerPairs;
    size_t rowsReported = 0;
    size_t keptRows = 0; // the deviation pass searches the rows from here on
    std::map<std::thread::id, std::vector<size_t>> rowsBegun[2];
};

// Copies share one counter through the pointer. Relaxed order is enough because only the total
// matters, and it is read after the run has returned.
struct CountingProgress {
    std::atomic<size_t>* done;
    void rowDone(int) { done->fetch_add(1, std::memory_order_relaxed); }
};

Outcome runEstimate(origin::StreamedEstimate& estimate, WorkerPool& pool)
{
    Outcome outcome;
    RowsBegun begun;
    std::atomic<size_t> done{0};
    const auto searchRow = [&](size_t row, origin::ColumnRange columns, std::vector<osg::Vec3f>& points,
                               std::vector<size_t>& partners, bool firstPass, origin::EndCellWriter*) {
        if (columns.first == 0) begun.note(firstPass, row);
        const size_t end = std::min(columns.end, widthOf(row));
        for (size_t partner = columns.first; partner < end; ++partner) {
            searchedNanoseconds += kPairNanoseconds;
            points.push_back(pointOf(row, partner));
            partners.push_back(partner);
        }
    };
    const auto noRemake = [](size_t, origin::ColumnRange, origin::EndCellReader&, std::vector<osg::Vec3f>&) {
        ADD_FAILURE() << "rows made again from end cells that were never given";
    };
    const auto progressOf = [&](size_t, bool) { return CountingProgress{&done}; };
    estimate.tileClock = searchClock;
    outcome.result = estimate.run(pool, kRows, kPartners, false, searchRow, noRemake, progressOf);
    for (size_t row = 0; row < kRows; ++row) outcome.rowPairs.push_back(estimate.rowPairs(row));
    for (size_t partner = 0; partner < kPartners; ++partner)
        outcome.partnerPairs.push_back(estimate.partnerPairs(partner));
    outcome.rowsReported = done.load();
    outcome.keptRows = estimate.keptRows();
    outcome.rowsBegun[0] = std::move(begun.byThread[0]);
    outcome.rowsBegun[1] = std::move(begun.byThread[1]);
    return outcome;
}

// Rows firstRow to kRows - 1 in the order a pass hands them out: row
// order, or (slowest first) by width, the widest first, rows of one width in
// row order.
std::vector<size_t> handOutOrder(bool slowestFirst, size_t firstRow = 0)
{
    std::vector<size_t> rows;
    for (size_t row = firstRow; row < kRows; ++row) rows.push_back(row);
    if (slowestFirst)
        std::stable_sort(rows.begin(), rows.end(), [](size_t a, size_t b) { return widthOf(a) > widthOf(b); });
    return rows;
}

// Every thread began its rows in the order `order` hands them out (each
// thread takes the next row handed out when it is free, so its own rows
// keep that order however the threads are scheduled), every row once; the
// row handed out first is the first row of the thread that took it.
void expectRowsBegunInTurn(const std::map<std::thread::id, std::vector<size_t>>& byThread,
                           const std::vector<size_t>& order, const char* pass)
{
    SCOPED_TRACE(pass);
    std::vector<size_t> turnOf(kRows);
    for (size_t k = 0; k < order.size(); ++k) turnOf[order[k]] = k;
    size_t begun = 0;
    bool firstHandedOutFirst = false;
    for (const auto& [thread, rows] : byThread) {
        begun += rows.size();
        for (size_t k = 1; k < rows.size(); ++k)
            EXPECT_LT(turnOf[rows[k - 1]], turnOf[rows[k]])
                << "a thread began row " << rows[k] << " after row " << rows[k - 1];
        firstHandedOutFirst = firstHandedOutFirst || (!rows.empty() && rows.front() == order.front());
    }
    EXPECT_EQ(begun, order.size());
    EXPECT_TRUE(firstHandedOutFirst) << "row " << order.front() << " was not the first row of its thread";
}

// Compares bytes because == would take 0.0 and -0.0 for equal.
bool sameBits(const osg::Vec3f& a, const osg::Vec3f& b) { return std::memcmp(a.ptr(), b.ptr(), sizeof(float) * 3) == 0; }

void expectSameOutcome(const Outcome& threaded, const Outcome& one, const char* run)
{
    SCOPED_TRACE(run);
    EXPECT_EQ(threaded.result.count, one.result.count);
    EXPECT_TRUE(sameBits(threaded.result.mean, one.result.mean)) << "the mean's bits differ";
    EXPECT_EQ(std::memcmp(&threaded.result.deviation, &one.result.deviation, sizeof(double)), 0)
        << "the deviation's bits differ";
    EXPECT_EQ(threaded.result.searchedTwice, one.result.searchedTwice);
    EXPECT_EQ(threaded.rowPairs, one.rowPairs);
    EXPECT_EQ(threaded.partnerPairs, one.partnerPairs);
    EXPECT_EQ(threaded.rowsReported, one.rowsReported);
}

// Point budgets: every point kept, and none (every row searched again for
// the deviation, in a pass of its own that is reordered too).
class SlowestFirstEstimate : public ::testing::TestWithParam<size_t> {};

TEST_P(SlowestFirstEstimate, HandsTheWidestRowOutFirstAndGivesOneThreadsBits)
{
    WorkerPool onePool(1);
    origin::StreamedEstimate oneEstimate;
    oneEstimate.pointBudget = GetParam();
    const Outcome one = runEstimate(oneEstimate, onePool);
    ASSERT_GT(one.result.count, 1);
    ASSERT_GE(one.rowsReported, kRows);

    constexpr int kLanes = 4;
    WorkerPool pool(kLanes);
    origin::StreamedEstimate estimate;
    estimate.pointBudget = GetParam();
    const WorkerPool::EventScope event(pool);
    const Outcome first = runEstimate(estimate, pool);
    expectSameOutcome(first, one, "first run, rows in row order");
    expectRowsBegunInTurn(first.rowsBegun[0], handOutOrder(false), "first run");
    const Outcome second = runEstimate(estimate, pool);
    expectSameOutcome(second, one, "second run, slowest rows first");
    expectRowsBegunInTurn(second.rowsBegun[0], handOutOrder(true), "second run");
    if (second.result.searchedTwice)
        expectRowsBegunInTurn(second.rowsBegun[1], handOutOrder(true, second.keptRows), "second run's deviation pass");
}

INSTANTIATE_TEST_SUITE_P(PointBudgets, SlowestFirstEstimate,
                         ::testing::Values(origin::StreamedEstimate::kPointBudget, size_t{0}));

} // namespace
