/*
 * Turns a request into the callbacks that a StreamedEstimate runs: one searches a range of a row's
 * columns, one makes the same points again from recorded end cells, and one creates a pass's
 * progress counter. Both pairings take this path and differ only in their row functions and column
 * count. The callbacks refer to the request's lists and to locals of this call, so the lists must
 * stay alive and unchanged until estimate.run returns.
 */
#include "origin/estimate/EstimateRun.h"

#include "origin/pairs/PairSearchMemo.h"
#include "parallel/WorkerPool.h"

#include <atomic>
#include <chrono>

namespace origin {
namespace {

// Counts the `rows` rows of a pass of an estimate of `estimateRows` rows as
// they get done and tells the host's progress hook, from the host's thread
// (lane 0) at most every 0.2 s, and once at the end. Silent without a hook or
// for a small estimate (whatever the rows of its second pass).
class RowProgress {
public:
    RowProgress(const EstimateProgressTarget& target, size_t rows, size_t estimateRows, bool secondPass)
        : rows_(rows), secondPass_(secondPass)
    {
        // Returning here leaves hook_ null, which silences both rowDone and the destructor. The
        // test takes the whole estimate's rows, so a short second pass of a large estimate still
        // reports.
        if (estimateRows < kEstimateProgressRows || !target.hook) return;
        source_ = target.source;
        hook_ = target.hook;
        context_ = target.context;
        lastReport_ = std::chrono::steady_clock::now();
    }
    // The end of the counter's life stands for the end of the pass: it reports rows_ as done
    // whatever done_ has reached, and without the 0.2 s wait.
    ~RowProgress()
    {
        if (hook_) report(rows_);
    }
    RowProgress(const RowProgress&) = delete;
    RowProgress& operator=(const RowProgress&) = delete;

    // A row is done on lane `lane`.
    void rowDone(int lane)
    {
        if (!hook_) return;
        // Counted before the lane test, so that lane 0 also reports the rows of the other lanes.
        // Relaxed order is enough because only the number itself is used.
        const size_t done = done_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (lane != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::milliseconds(200)) return;
        lastReport_ = now;
        report(done);
    }

private:
    void report(size_t done) const
    {
        EstimateProgress progress;
        progress.source = source_;
        progress.rowsDone = done;
        progress.rows = rows_;
        progress.secondPass = secondPass_;
        hook_(progress, context_);
    }

    ProgressSource source_;
    size_t rows_ = 0;
    bool secondPass_ = false;
    EstimateProgressHook hook_ = nullptr;
    void* context_ = nullptr;
    std::atomic<size_t> done_{0};
    std::chrono::steady_clock::time_point lastReport_; // lane 0 only
};

} // namespace

StreamedResult runEstimate(StreamedEstimate& estimate, WorkerPool& pool, const EstimateRequest& request,
                           const std::function<void()>& whileSearching)
{
    const std::vector<DropView>& firsts = *request.firsts;
    const size_t rowCount = firsts.size();
    PairSearchMemo* memo = request.memo;
    const auto progressOf = [&](size_t rows, bool secondPass) {
        return RowProgress(request.progress, rows, rowCount, secondPass);
    };
    auto beside = [&] { whileSearching(); };
    if (request.pairing == Pairing::allToAll) {
        const std::vector<osg::Vec3f>& unitDirections = *request.unitDirections;
        const float threshold = request.angleThreshold;
        return estimate.run(
            pool, rowCount, rowCount, memo == nullptr,
            [&](size_t a, ColumnRange columns, std::vector<osg::Vec3f>& points, std::vector<size_t>& partners,
                bool firstPass, EndCellWriter* endCells) {
                // The memo serves the first pass only; a later pass searches directly. One call
                // must not get both a memo and endCells, as collectIntersection asserts.
                searchAllToAllRow(firsts, unitDirections, threshold, a, points, partners, firstPass ? memo : nullptr,
                                  columns, endCells);
            },
            [&](size_t a, ColumnRange columns, EndCellReader& endCells, std::vector<osg::Vec3f>& points) {
                remakeAllToAllRow(firsts, unitDirections, threshold, a, endCells, points, columns);
            },
            progressOf, beside);
    }
    const std::vector<DropView>& lower = *request.partners;
    // Rows are upper drops and columns lower ones: 3 firsts and 5 partners make 3 rows of 5 pairs.
    return estimate.run(
        pool, rowCount, lower.size(), memo == nullptr,
        [&](size_t a, ColumnRange columns, std::vector<osg::Vec3f>& points, std::vector<size_t>& partners,
            bool firstPass, EndCellWriter* endCells) {
            searchSidesRow(firsts[a], lower, points, partners, firstPass ? memo : nullptr, a, columns, endCells);
        },
        [&](size_t a, ColumnRange columns, EndCellReader& endCells, std::vector<osg::Vec3f>& points) {
            remakeSidesRow(firsts[a], lower, endCells, points, columns);
        },
        progressOf, beside);
}

} // namespace origin
