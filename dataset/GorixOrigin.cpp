// The region of origin of a dataset (Gorix::computeOrigin): the drops handed
// to the estimate (origin/estimate/EstimateRun.h) as views, all to all or side
// against side as the plug-in's toggle says, and the result shown in the
// marker and the label.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "dataset/PhaseReport.h"
#include "origin/estimate/EstimateLabel.h"
#include "origin/estimate/EstimateRun.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/pairs/SegmentTable.h"
#include "parallel/WorkerPool.h"
#include "plugin/GorixPlugin.h"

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
    origin::EstimateRequest request;
    if (plugin.estimateProgressHook)
        request.progress = {plugin.estimateProgressHook, plugin.estimateProgressContext, progressSourceOf(*this)};
    const std::vector<Drop*>* firstDrops = &drops;   // the first drop of each row
    const std::vector<Drop*>* partnerDrops = &drops; // what the partner indices name
    if (plugin.allToAllButton->getState()) {
        request.pairing = origin::Pairing::allToAll;
        request.angleThreshold = origin::angleThreshold(plugin.angleEdit->getValue());
        if (drops.empty()) return;
        fillViews(drops, dropViews_, segmentsCurrent, pool);
        origin::fillUnitDirections(dropViews_, unitDirections_);
        request.firsts = &dropViews_;
        request.unitDirections = &unitDirections_;
        request.memo = beginPairSearchMemo(true, dropViews_.size(), dropViews_.size(), pool);
    } else {
        if (upperHalfDrops.empty()) return;
        firstDrops = &upperHalfDrops;
        partnerDrops = &lowerHalfDrops;
        fillViews(upperHalfDrops, dropViews_, segmentsCurrent, pool);
        fillViews(lowerHalfDrops, lowerViews_, segmentsCurrent, pool);
        request.pairing = origin::Pairing::sides;
        request.firsts = &dropViews_;
        request.partners = &lowerViews_;
        request.memo = beginPairSearchMemo(false, dropViews_.size(), lowerViews_.size(), pool);
    }
    const origin::StreamedResult result =
        origin::runEstimate(streamedEstimate_, pool, request, [this] { showTrajectories(); });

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
