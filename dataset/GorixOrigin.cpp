// The region of origin of a dataset (Gorix::computeOrigin): the drops handed
// to the estimate (origin/OriginEstimate.h) as views, all to all or side
// against side as the plug-in's toggle says, and the result shown in the
// marker and the label.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "origin/EstimateLabel.h"
#include "origin/OriginEstimate.h"
#include "origin/SearchProgress.h"
#include "origin/SegmentTable.h"
#include "origin/WorkerPool.h"
#include "plugin/GorixPlugin.h"

#include <atomic>
#include <chrono>

namespace {

origin::DropView viewOf(const Drop& drop) { return {drop.trajectoryView(), drop.position, drop.velocity}; }

// The views of `drops`, each carrying its drop's segments; unless they are
// `current` (made from the points as they stand), the segments are made
// first, on the pool, one drop each.
void fillViews(const std::vector<Drop*>& drops, std::vector<origin::DropView>& views, bool current, WorkerPool& pool)
{
    views.clear();
    for (const Drop* drop : drops) views.push_back(viewOf(*drop));
    if (current) {
        for (size_t k = 0; k < views.size(); ++k) views[k].trajectory.segments = &drops[k]->segments;
        return;
    }
    pool.forEach(views.size(), [&](size_t k, int) { approach::attachSegmentTable(views[k].trajectory, drops[k]->segments); });
}

// Counts, for every drop, the pairs of the last estimate it was one of: row
// `row`'s first drop is `firstDrops[row]`, and the partner index k names
// `partnerDrops[k]`.
void countPairsMet(const std::vector<Drop*>& drops, const std::vector<Drop*>& firstDrops,
                   const std::vector<Drop*>& partnerDrops, const origin::StreamedEstimate& estimate)
{
    for (Drop* drop : drops) drop->pairsMet = 0;
    for (size_t row = 0; row < firstDrops.size(); ++row) firstDrops[row]->pairsMet += estimate.rowPairs(row);
    for (size_t k = 0; k < partnerDrops.size(); ++k) partnerDrops[k]->pairsMet += estimate.partnerPairs(k);
}

// The trajectories of `views` (those of `drops`) appended to the memo's
// paths, each drop's address its id.
void appendPaths(const std::vector<Drop*>& drops, const std::vector<origin::DropView>& views,
                 std::vector<approach::TrajectoryView>& paths, std::vector<const void*>& ids)
{
    for (size_t k = 0; k < drops.size(); ++k) {
        paths.push_back(views[k].trajectory);
        ids.push_back(drops[k]);
    }
}

// Counts the `rows` rows of a pass of an estimate of `estimateRows` rows as
// they get done and tells the host's progress hook, from the host's thread
// (lane 0) at most every 0.2 s, and once at the end. Silent without a hook or
// for a small estimate (whatever the rows of its second pass).
class RowProgress {
public:
    RowProgress(const Gorix& dataset, size_t rows, size_t estimateRows, bool secondPass)
        : dataset_(dataset), rows_(rows), secondPass_(secondPass)
    {
        const GorixPlugin& plugin = *GorixPlugin::plugin;
        if (estimateRows < kEstimateProgressRows || !plugin.estimateProgressHook) return;
        hook_ = plugin.estimateProgressHook;
        context_ = plugin.estimateProgressContext;
        lastReport_ = std::chrono::steady_clock::now();
    }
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
        progress.dataset = &dataset_;
        progress.rowsDone = done;
        progress.rows = rows_;
        progress.secondPass = secondPass_;
        hook_(progress, context_);
    }

    const Gorix& dataset_;
    size_t rows_ = 0;
    bool secondPass_ = false;
    EstimateProgressHook hook_ = nullptr;
    void* context_ = nullptr;
    std::atomic<size_t> done_{0};
    std::chrono::steady_clock::time_point lastReport_; // lane 0 only
};

} // namespace

PairSearchMemo* Gorix::beginPairSearchMemo(bool allToAll, size_t rowCount, size_t columnCount, WorkerPool& pool)
{
    if (!reusePairSearches || rowCount * columnCount > PairSearchMemo::kMaxPairs) return nullptr;
    memoPaths_.clear();
    memoIds_.clear();
    appendPaths(allToAll ? drops : upperHalfDrops, dropViews_, memoPaths_, memoIds_);
    if (!allToAll) appendPaths(lowerHalfDrops, lowerViews_, memoPaths_, memoIds_);
    pairSearchMemo_.beginEstimate(memoPaths_, memoIds_, allToAll, rowCount, columnCount, pool);
    return &pairSearchMemo_;
}

void Gorix::computeOrigin()
{
    estimateOrigin();
    showTrajectories(); // left to show by an estimate that searched no row
}

void Gorix::estimateOrigin()
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    WorkerPool& pool = *plugin.workerPool;
    streamedEstimate_.pointBudget = estimatePointBudget;
    const bool segmentsCurrent = segmentsCurrent_;
    segmentsCurrent_ = false;

    // One row of pairs per first drop A; the rows are searched in any order
    // and their points taken in row order.
    origin::StreamedResult result;
    const std::vector<Drop*>* firstDrops = &drops;   // the first drop of each row
    const std::vector<Drop*>* partnerDrops = &drops; // what the partner indices name
    if (plugin.allToAllButton->getState()) {
        const float threshold = origin::angleThreshold(plugin.angleEdit->getValue());
        if (drops.empty()) return;
        fillViews(drops, dropViews_, segmentsCurrent, pool);
        origin::fillUnitDirections(dropViews_, unitDirections_);
        const size_t rowCount = dropViews_.size();
        const auto progressOf = [&](size_t rows, bool secondPass) {
            return RowProgress(*this, rows, rowCount, secondPass);
        };
        PairSearchMemo* memo = beginPairSearchMemo(true, rowCount, rowCount, pool);
        result = streamedEstimate_.run(
            pool, rowCount, rowCount, memo == nullptr,
            [&](size_t a, origin::ColumnRange columns, std::vector<osg::Vec3f>& points, std::vector<size_t>& partners,
                bool firstPass, origin::EndCellWriter* endCells) {
                origin::searchAllToAllRow(dropViews_, unitDirections_, threshold, a, points, partners,
                                          firstPass ? memo : nullptr, columns, endCells);
            },
            [&](size_t a, origin::ColumnRange columns, origin::EndCellReader& endCells,
                std::vector<osg::Vec3f>& points) {
                origin::remakeAllToAllRow(dropViews_, unitDirections_, threshold, a, endCells, points, columns);
            },
            progressOf, [this] { showTrajectories(); });
    } else {
        if (upperHalfDrops.empty()) return;
        firstDrops = &upperHalfDrops;
        partnerDrops = &lowerHalfDrops;
        fillViews(upperHalfDrops, dropViews_, segmentsCurrent, pool);
        fillViews(lowerHalfDrops, lowerViews_, segmentsCurrent, pool);
        const size_t rowCount = dropViews_.size();
        const auto progressOf = [&](size_t rows, bool secondPass) {
            return RowProgress(*this, rows, rowCount, secondPass);
        };
        PairSearchMemo* memo = beginPairSearchMemo(false, rowCount, lowerViews_.size(), pool);
        result = streamedEstimate_.run(
            pool, rowCount, lowerViews_.size(), memo == nullptr,
            [&](size_t a, origin::ColumnRange columns, std::vector<osg::Vec3f>& points, std::vector<size_t>& partners,
                bool firstPass, origin::EndCellWriter* endCells) {
                origin::searchSidesRow(dropViews_[a], lowerViews_, points, partners, firstPass ? memo : nullptr, a,
                                       columns, endCells);
            },
            [&](size_t a, origin::ColumnRange columns, origin::EndCellReader& endCells,
                std::vector<osg::Vec3f>& points) {
                origin::remakeSidesRow(dropViews_[a], lowerViews_, endCells, points, columns);
            },
            progressOf, [this] { showTrajectories(); });
    }

    estimateSearchedTwice_ = result.searchedTwice;
    estimateRowsRemade_ = result.rowsRemade;
    if (result.count == 0) return;
    countPairsMet(drops, *firstDrops, *partnerDrops, streamedEstimate_);
    showEstimate(result.count, result.mean, result.deviation);
}

void Gorix::showEstimate(int64_t count, const osg::Vec3f& mean, double deviation)
{
    standardDeviation = deviation;
    originSphere->setRadius(static_cast<float>(standardDeviation));
    originDrawable->build(); // the drawn sphere takes the new radius
    originDrawable->dirtyDisplayList();
    originTransform->setMatrix(osg::Matrixd::translate(mean));
    originTransform->dirtyBound();
    origin = mean;
    originLabel->setLabel(origin::estimateLabelText(mean, standardDeviation, count).c_str());
    estimateCurrent = true;
    hasEstimate = true;
}
