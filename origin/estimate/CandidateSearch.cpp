#include "origin/estimate/CandidateSearch.h"

#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/CosineBound.h"
#include "origin/estimate/DeviationBound.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/pairs/SegmentTable.h"
#include "origin/estimate/StreamedEstimate.h"
#include "parallel/WorkerPool.h"

#include <osg/Array>
#include <osg/Vec3d>
#include <osg/ref_ptr>

#include <algorithm>
#include <cmath>

namespace origin {

KnownDeviations::KnownDeviations(size_t candidates, double bestBefore)
    : deviations_(candidates), bestBefore_(bestBefore)
{
    for (std::atomic<double>& deviation : deviations_) deviation.store(kUnknownDeviation, std::memory_order_relaxed);
}

void KnownDeviations::publish(size_t candidate, double deviation)
{
    if (!std::isnan(deviation)) deviations_[candidate].store(deviation, std::memory_order_relaxed);
}

double KnownDeviations::barFor(size_t candidate) const
{
    double bar = bestBefore_;
    for (size_t earlier = 0; earlier < candidate; ++earlier)
        bar = std::min(bar, deviations_[earlier].load(std::memory_order_relaxed));
    return bar;
}

namespace {

// Where a candidate stands among those tried together: the deviations known
// and its index among them. No `known`: searched in full.
struct CandidateBar {
    const KnownDeviations* known = nullptr;
    size_t candidate = 0;
};

} // namespace

// A lane's storage: the trajectories of one candidate, a drop of the pairing
// each, and the estimate's rows.
class CandidateLanes::Lane {
public:
    // On the host's thread, before the lanes run.
    void prepare(size_t dropCount)
    {
        while (points_.size() < dropCount) {
            points_.push_back(new osg::Vec3Array);
            colors_.push_back(new osg::Vec4Array);
            velocities_.push_back(new osg::Vec3Array);
        }
        sums_.resize(dropCount);
        tables_.resize(dropCount);
    }

    // The estimate a full estimate would make with the drops of `pairing`
    // started at `velocities` (in pairing order). With a bar's deviations,
    // the rows are searched only until their points show that the deviation
    // cannot come below the bar (outcome.skipped).
    void estimate(const CandidatePairing& pairing, const osg::Vec3f* velocities, CandidateBar bar,
                  CandidateOutcome& outcome)
    {
        outcome.count = 0;
        outcome.skipped = false;
        outcome.pairs = 0;
        outcome.skippedPairs = 0;
        if (!pairing.estimates) return;
        traceAll(pairing, velocities);
        size_t rowCount = 0;
        if (pairing.allToAll) {
            fillUnitDirections(views_, unitDirections_);
            rowCount = views_.size();
        } else {
            lowerViews_.assign(views_.begin() + static_cast<std::ptrdiff_t>(pairing.upperCount), views_.end());
            rowCount = pairing.upperCount;
        }
        countRowPairs(pairing, rowCount);
        prepareRows(rowCount, pairing.starts.size());
        if (!searchRows(pairing, rowCount, bar, outcome)) return;
        const RowTotal total = totalOf(rows_, rowCount);
        outcome.count = total.count;
        if (total.count == 0) return;
        outcome.mean = meanOf(total);
        outcome.deviation = sampleDeviation(rows_, rowCount, total.count, outcome.mean);
        orderRowsBySpread(rowCount, outcome.mean);
        outcome.pairsMet = pairsMet_;
    }

private:
    // Searches the rows in rowOrder_ into rows_, and counts the pairs each
    // drop met into pairsMet_; false, with the outcome of a skipped
    // candidate, once the points found show that its deviation cannot come
    // below the bar. The pairs counted in `outcome`.
    //
    // The rows go in tiles of rowOrder_'s next rows, searched a column range
    // at a time across the tile (the estimate's tiles, StreamedEstimate), so
    // that a partner's trajectory is read for all of them while it is in the
    // core's cache. The bound is then taken row by row in rowOrder_ as
    // before, so that a candidate stops at the same row; the rest of its
    // tile was searched in vain.
    bool searchRows(const CandidatePairing& pairing, size_t rowCount, CandidateBar bar, CandidateOutcome& outcome)
    {
        size_t pairsLeft = 0; // in the rows whose points the bound has not taken yet
        for (size_t row = 0; row < rowCount; ++row) pairsLeft += rowPairs_[row];
        outcome.pairs = pairsLeft;
        if (rowOrder_.size() != rowCount) {
            rowOrder_.resize(rowCount);
            for (size_t row = 0; row < rowCount; ++row) rowOrder_[row] = row;
        }
        const size_t columnCount = pairing.allToAll ? rowCount : lowerViews_.size();
        const size_t tileRows = tileRowsFor(rowCount, columnCount);
        DeviationBound bound;
        size_t pairsUnsearched = pairsLeft;
        for (size_t tileStart = 0; tileStart < rowCount; tileStart += tileRows) {
            const size_t tileEnd = std::min(tileStart + tileRows, rowCount);
            searchTile(pairing, tileStart, tileEnd, columnCount);
            for (size_t k = tileStart; k < tileEnd; ++k) pairsUnsearched -= rowPairs_[rowOrder_[k]];
            if (!bar.known) continue;
            for (size_t k = tileStart; k < tileEnd; ++k) {
                const size_t a = rowOrder_[k];
                pairsLeft -= rowPairs_[a];
                bound.addPoints(rows_[a]);
                if (bound.count() == 0) continue;
                if (!(bound.lowerBound(bound.count() + pairsLeft) >= bar.known->barFor(bar.candidate))) continue;
                outcome.count = static_cast<int64_t>(bound.count());
                outcome.skipped = true;
                outcome.skippedPairs = pairsUnsearched;
                orderSearchedRowsBySpread(tileEnd);
                return false;
            }
        }
        return true;
    }
    // Rows a tile takes: a sixteenth of the rows, so that a candidate that
    // cannot win stops early in a small pattern (whose trajectories all stay
    // in the cache anyway), up to the estimate's tiles.
    static size_t tileRowsFor(size_t rowCount, size_t columnCount)
    {
        const size_t held = std::max(StreamedEstimate::kFewestTileRows,
                                     StreamedEstimate::kTilePairs / std::max<size_t>(columnCount, 1));
        return std::max<size_t>(1, std::min({StreamedEstimate::kTileRows, held, rowCount / 16}));
    }
    // The rows rowOrder_[tileStart] to rowOrder_[tileEnd - 1], a column
    // range at a time, into rows_ and pairsMet_.
    void searchTile(const CandidatePairing& pairing, size_t tileStart, size_t tileEnd, size_t columnCount)
    {
        // Partners name the drops all to all, the lower side side against side.
        const size_t partnerStart = pairing.allToAll ? 0 : pairing.upperCount;
        for (size_t first = 0; first < columnCount; first += StreamedEstimate::kTileColumns) {
            const ColumnRange columns{first, first + StreamedEstimate::kTileColumns};
            for (size_t k = tileStart; k < tileEnd; ++k) {
                const size_t a = rowOrder_[k];
                if (pairing.allToAll)
                    searchAllToAllRow(views_, unitDirections_, pairing.threshold, a, rows_[a], partners_,
                                              nullptr, columns);
                else
                    searchSidesRow(views_[a], lowerViews_, rows_[a], partners_, nullptr, 0, columns);
                for (size_t partner : partners_) ++pairsMet_[partnerStart + partner];
                partners_.clear();
            }
        }
        for (size_t k = tileStart; k < tileEnd; ++k) {
            const size_t a = rowOrder_[k];
            pairsMet_[a] += static_cast<int>(rows_[a].size());
        }
    }
    void traceAll(const CandidatePairing& pairing, const osg::Vec3f* velocities)
    {
        views_.clear();
        for (size_t k = 0; k < pairing.starts.size(); ++k) {
            osg::Vec3Array& points = *points_[k];
            points.clear();
            colors_[k]->clear();
            sums_[k].clear();
            flight::TraceStart start = pairing.starts[k];
            start.velocity = velocities[k];
            start.recordVelocities = false;
            size_t firstNotANumber = 0;
            if (flight::traceBack(start, points, *colors_[k], *velocities_[k], sums_[k]))
                firstNotANumber = flight::firstNotANumber(sums_[k]);
            views_.push_back({approach::viewOf(points, sums_[k], firstNotANumber), start.position, velocities[k]});
            approach::attachSegmentTable(views_.back().trajectory, tables_[k]);
        }
    }
    // The pairs of every row that are searched: all to all those the angle
    // test lets through (the test the row search makes), side against side
    // every lower drop.
    void countRowPairs(const CandidatePairing& pairing, size_t rowCount)
    {
        rowPairs_.assign(rowCount, pairing.allToAll ? 0 : lowerViews_.size());
        if (!pairing.allToAll) return;
        const float cosineBound = cosineBoundForRows(pairing.threshold);
        for (size_t a = 0; a < rowCount; ++a)
            for (size_t b = 0; b < rowCount; ++b)
                if (a != b && angleAbove(unitDirections_[a] * unitDirections_[b], cosineBound)) ++rowPairs_[a];
    }
    // The rows of the next candidate in the order of the spread this one's
    // rows have about `mean`, the widest first: the neighbouring speed's
    // rows spread much alike, so that its bound grows fastest that way (any
    // order gives the same estimate).
    void orderRowsBySpread(size_t rowCount, const osg::Vec3f& mean)
    {
        rowSpread_.assign(rowCount, 0.0);
        for (size_t row = 0; row < rowCount; ++row) {
            addSquaredDistances(rowSpread_[row], rows_[row], mean);
            if (std::isnan(rowSpread_[row])) rowSpread_[row] = 0.0; // keeps the order strict
        }
        std::stable_sort(rowOrder_.begin(), rowOrder_.end(),
                         [&](size_t a, size_t b) { return rowSpread_[a] > rowSpread_[b]; });
    }
    // After a candidate that stopped early: its rows searched
    // (rowOrder_[0] to rowOrder_[searched - 1]) in the order of the spread
    // they have about the mean of their points, the widest first, ahead of
    // the rows it did not search; a later speed's rows spread more like
    // these than like those of the last candidate searched in full.
    void orderSearchedRowsBySpread(size_t searched)
    {
        osg::Vec3d sum;
        size_t count = 0;
        for (size_t k = 0; k < searched; ++k) {
            for (const osg::Vec3f& point : rows_[rowOrder_[k]]) sum += osg::Vec3d(point);
            count += rows_[rowOrder_[k]].size();
        }
        if (count == 0) return;
        const osg::Vec3f mean(sum / static_cast<double>(count));
        rowSpread_.resize(rowOrder_.size());
        for (size_t k = 0; k < searched; ++k) {
            const size_t row = rowOrder_[k];
            rowSpread_[row] = 0.0;
            addSquaredDistances(rowSpread_[row], rows_[row], mean);
            if (std::isnan(rowSpread_[row])) rowSpread_[row] = 0.0; // keeps the order strict
        }
        std::stable_sort(rowOrder_.begin(), rowOrder_.begin() + static_cast<std::ptrdiff_t>(searched),
                         [&](size_t a, size_t b) { return rowSpread_[a] > rowSpread_[b]; });
    }
    // Empty rows, each with room for a point of every pair it searches
    // (rowPairs_) and no more, and no pair met by any of the `dropCount`
    // drops.
    void prepareRows(size_t rowCount, size_t dropCount)
    {
        if (rows_.size() < rowCount) rows_.resize(rowCount);
        for (size_t row = 0; row < rowCount; ++row) {
            rows_[row].clear();
            if (rows_[row].capacity() > 2 * rowPairs_[row] + 64) std::vector<osg::Vec3f>().swap(rows_[row]);
            rows_[row].reserve(rowPairs_[row]);
        }
        partners_.clear();
        pairsMet_.assign(dropCount, 0);
    }

    std::vector<osg::ref_ptr<osg::Vec3Array>> points_;
    std::vector<osg::ref_ptr<osg::Vec4Array>> colors_;
    std::vector<osg::ref_ptr<osg::Vec3Array>> velocities_; // not recorded; traceBack's argument
    std::vector<std::vector<float>> sums_;
    std::vector<approach::SegmentTable> tables_; // the segments of each trajectory, in columns
    std::vector<DropView> views_;
    std::vector<DropView> lowerViews_;
    std::vector<osg::Vec3f> unitDirections_;
    PointRows rows_;
    std::vector<size_t> partners_; // of the column range just searched
    std::vector<int> pairsMet_;    // per drop of the pairing, the pairs of the candidate it was one of
    std::vector<size_t> rowPairs_;  // pairs of each row the search makes
    std::vector<size_t> rowOrder_;  // the rows in the order they are searched
    std::vector<double> rowSpread_; // m², each row's squared distances from the last mean
};

CandidateLanes::CandidateLanes(size_t laneCount, size_t dropCount)
{
    for (size_t k = 0; k < laneCount; ++k) {
        lanes_.push_back(std::make_unique<Lane>());
        lanes_.back()->prepare(dropCount);
    }
}

CandidateLanes::~CandidateLanes() = default;

void CandidateLanes::estimateBatch(WorkerPool& pool, const CandidatePairing& pairing, const osg::Vec3f* velocities,
                                   size_t count, KnownDeviations& known, size_t firstCandidate, bool prunes,
                                   CandidateOutcome* outcomes, size_t inFull)
{
    const size_t dropCount = pairing.starts.size();
    const bool leads = inFull < count;
    pool.forEach(count, [&](size_t handedOut, int lane) {
        // inFull first, the others in their order.
        const size_t c = !leads ? handedOut : handedOut == 0 ? inFull : handedOut <= inFull ? handedOut - 1 : handedOut;
        const CandidateBar bar{prunes && c != inFull ? &known : nullptr, firstCandidate + c};
        CandidateOutcome& outcome = outcomes[c];
        lanes_[static_cast<size_t>(lane)]->estimate(pairing, velocities + c * dropCount, bar, outcome);
        if (outcome.count > 0 && !outcome.skipped) known.publish(firstCandidate + c, outcome.deviation);
    });
}

void CandidateLanes::estimateInFull(const CandidatePairing& pairing, const osg::Vec3f* velocities,
                                    CandidateOutcome& outcome)
{
    lanes_.front()->estimate(pairing, velocities, CandidateBar(), outcome);
}

} // namespace origin
