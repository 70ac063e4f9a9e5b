// The candidate speeds of the "minError" search tried side by side: each
// candidate's velocities made on the drops one candidate after the other, as
// the search one by one makes them; every candidate's trajectories and
// estimate on a lane of the worker pool, in storage of the lane's own; the
// outcomes then taken in candidate order, so that the search ends exactly as
// one by one. A candidate whose points found so far already show that its
// deviation cannot come below that of an earlier candidate (or the best
// before these) cannot be a new best at its turn, nor later; its remaining
// searches are skipped.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "origin/CosineBound.h"
#include "origin/DeviationBound.h"
#include "origin/OriginEstimate.h"
#include "origin/OriginVelocity.h"
#include "origin/SegmentTable.h"
#include "origin/StreamedEstimate.h"
#include "origin/WorkerPool.h"
#include "plugin/GorixPlugin.h"

#include <osg/Array>
#include <osg/ref_ptr>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// How the estimate pairs the drops as the toggles stand (read on the host's
// thread). The drops in the order of their trajectories: every drop all to
// all; the upper side, then the lower, side against side.
struct Pairing {
    bool estimates = false; // false: computeOrigin would return at once
    bool allToAll = true;
    float threshold = 0.0f; // radians, all to all
    std::vector<Drop*> drops;
    size_t upperCount = 0;  // side against side
};

Pairing pairingOf(const Gorix& dataset)
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    Pairing pairing;
    pairing.allToAll = plugin.allToAllButton->getState();
    if (pairing.allToAll) {
        pairing.threshold = origin::angleThreshold(plugin.angleEdit->getValue());
        pairing.estimates = !dataset.drops.empty();
        pairing.drops = dataset.drops;
        return pairing;
    }
    pairing.estimates = !dataset.upperHalfDrops.empty();
    pairing.drops = dataset.upperHalfDrops;
    pairing.drops.insert(pairing.drops.end(), dataset.lowerHalfDrops.begin(), dataset.lowerHalfDrops.end());
    pairing.upperCount = dataset.upperHalfDrops.size();
    return pairing;
}

// One candidate's estimate: what computeOrigin finds for it, and per drop of
// the pairing the pairs it was one of; or, when its searches were skipped,
// only that it has points and cannot win.
struct Outcome {
    int64_t count = 0;    // 0: computeOrigin would change nothing; skipped: the points found
    bool skipped = false; // the deviation is at least the bar it was held to (mean, deviation, pairsMet unset)
    osg::Vec3f mean;
    double deviation = 0.0; // m
    std::vector<int> pairsMet;
    size_t pairs = 0;        // pairs the angle test let through
    size_t skippedPairs = 0; // of them, those not searched
};

constexpr double kUnknownDeviation = std::numeric_limits<double>::infinity();

// The deviations (m) of the candidates whose estimate is done, shared by the
// lanes: what a candidate must come below to be a new best.
class KnownDeviations {
public:
    // `candidates` candidates, none done; `bestBefore` the search's best
    // deviation before the first of them.
    KnownDeviations(size_t candidates, double bestBefore) : deviations_(candidates), bestBefore_(bestBefore)
    {
        for (std::atomic<double>& deviation : deviations_)
            deviation.store(kUnknownDeviation, std::memory_order_relaxed);
    }

    // Candidate `candidate` is done with `deviation`; not a number is never
    // a best and is not kept.
    void publish(size_t candidate, double deviation)
    {
        if (!std::isnan(deviation)) deviations_[candidate].store(deviation, std::memory_order_relaxed);
    }

    // The smallest of the best before the candidates and the deviations of
    // the candidates before `candidate` done so far: never below the search's
    // best when it reaches `candidate`, so that a candidate whose deviation
    // is not below it does not become the best, then or later (ties keep the
    // earlier).
    double barFor(size_t candidate) const
    {
        double bar = bestBefore_;
        for (size_t earlier = 0; earlier < candidate; ++earlier)
            bar = std::min(bar, deviations_[earlier].load(std::memory_order_relaxed));
        return bar;
    }

private:
    std::vector<std::atomic<double>> deviations_; // kUnknownDeviation until done
    double bestBefore_;                            // m
};

// Where a candidate stands among those tried together: the deviations known
// and its index among them. No `known`: searched in full.
struct CandidateBar {
    const KnownDeviations* known = nullptr;
    size_t candidate = 0;
};

// A lane's storage: the trajectories of one candidate, a drop of the pairing
// each, and the estimate's rows.
class Lane {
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

    // The estimate computeOrigin would make with the drops of `pairing`
    // started at `velocities` (in pairing order). With a bar's deviations,
    // the rows are searched only until their points show that the deviation
    // cannot come below the bar (outcome.skipped).
    void estimate(const Pairing& pairing, const osg::Vec3f* velocities, const Drop::TrajectoryControls& controls,
                  CandidateBar bar, Outcome& outcome)
    {
        outcome.count = 0;
        outcome.skipped = false;
        outcome.pairs = 0;
        outcome.skippedPairs = 0;
        if (!pairing.estimates) return;
        traceAll(pairing, velocities, controls);
        size_t rowCount = 0;
        if (pairing.allToAll) {
            origin::fillUnitDirections(views_, unitDirections_);
            rowCount = views_.size();
        } else {
            lowerViews_.assign(views_.begin() + static_cast<std::ptrdiff_t>(pairing.upperCount), views_.end());
            rowCount = pairing.upperCount;
        }
        countRowPairs(pairing, rowCount);
        prepareRows(rowCount, pairing.drops.size());
        if (!searchRows(pairing, rowCount, bar, outcome)) return;
        const origin::RowTotal total = origin::totalOf(rows_, rowCount);
        outcome.count = total.count;
        if (total.count == 0) return;
        outcome.mean = origin::meanOf(total);
        outcome.deviation = origin::sampleDeviation(rows_, rowCount, total.count, outcome.mean);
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
    bool searchRows(const Pairing& pairing, size_t rowCount, CandidateBar bar, Outcome& outcome)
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
        origin::DeviationBound bound;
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
        using origin::StreamedEstimate;
        const size_t held = std::max(StreamedEstimate::kFewestTileRows,
                                     StreamedEstimate::kTilePairs / std::max<size_t>(columnCount, 1));
        return std::max<size_t>(1, std::min({StreamedEstimate::kTileRows, held, rowCount / 16}));
    }
    // The rows rowOrder_[tileStart] to rowOrder_[tileEnd - 1], a column
    // range at a time, into rows_ and pairsMet_.
    void searchTile(const Pairing& pairing, size_t tileStart, size_t tileEnd, size_t columnCount)
    {
        // Partners name the drops all to all, the lower side side against side.
        const size_t partnerStart = pairing.allToAll ? 0 : pairing.upperCount;
        for (size_t first = 0; first < columnCount; first += origin::StreamedEstimate::kTileColumns) {
            const origin::ColumnRange columns{first, first + origin::StreamedEstimate::kTileColumns};
            for (size_t k = tileStart; k < tileEnd; ++k) {
                const size_t a = rowOrder_[k];
                if (pairing.allToAll)
                    origin::searchAllToAllRow(views_, unitDirections_, pairing.threshold, a, rows_[a], partners_,
                                              nullptr, columns);
                else
                    origin::searchSidesRow(views_[a], lowerViews_, rows_[a], partners_, nullptr, 0, columns);
                for (size_t partner : partners_) ++pairsMet_[partnerStart + partner];
                partners_.clear();
            }
        }
        for (size_t k = tileStart; k < tileEnd; ++k) {
            const size_t a = rowOrder_[k];
            pairsMet_[a] += static_cast<int>(rows_[a].size());
        }
    }
    void traceAll(const Pairing& pairing, const osg::Vec3f* velocities, const Drop::TrajectoryControls& controls)
    {
        views_.clear();
        for (size_t k = 0; k < pairing.drops.size(); ++k) {
            const Drop& drop = *pairing.drops[k];
            osg::Vec3Array& points = *points_[k];
            points.clear();
            colors_[k]->clear();
            sums_[k].clear();
            flight::TraceStart start = drop.traceStart(velocities[k], controls);
            start.recordVelocities = false;
            size_t firstNotANumber = 0;
            if (flight::traceBack(start, points, *colors_[k], *velocities_[k], sums_[k]))
                firstNotANumber = flight::firstNotANumber(sums_[k]);
            views_.push_back({approach::viewOf(points, sums_[k], firstNotANumber), drop.position, velocities[k]});
            approach::attachSegmentTable(views_.back().trajectory, tables_[k]);
        }
    }
    // The pairs of every row that are searched: all to all those the angle
    // test lets through (the test the row search makes), side against side
    // every lower drop.
    void countRowPairs(const Pairing& pairing, size_t rowCount)
    {
        rowPairs_.assign(rowCount, pairing.allToAll ? 0 : lowerViews_.size());
        if (!pairing.allToAll) return;
        const float cosineBound = origin::cosineBoundForRows(pairing.threshold);
        for (size_t a = 0; a < rowCount; ++a)
            for (size_t b = 0; b < rowCount; ++b)
                if (a != b && origin::angleAbove(unitDirections_[a] * unitDirections_[b], cosineBound)) ++rowPairs_[a];
    }
    // The rows of the next candidate in the order of the spread this one's
    // rows have about `mean`, the widest first: the neighbouring speed's
    // rows spread much alike, so that its bound grows fastest that way (any
    // order gives the same estimate).
    void orderRowsBySpread(size_t rowCount, const osg::Vec3f& mean)
    {
        rowSpread_.assign(rowCount, 0.0);
        for (size_t row = 0; row < rowCount; ++row) {
            origin::addSquaredDistances(rowSpread_[row], rows_[row], mean);
            if (std::isnan(rowSpread_[row])) rowSpread_[row] = 0.0; // keeps the order strict
        }
        std::stable_sort(rowOrder_.begin(), rowOrder_.end(),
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
    std::vector<origin::DropView> views_;
    std::vector<origin::DropView> lowerViews_;
    std::vector<osg::Vec3f> unitDirections_;
    origin::PointRows rows_;
    std::vector<size_t> partners_; // of the column range just searched
    std::vector<int> pairsMet_;    // per drop of the pairing, the pairs of the candidate it was one of
    std::vector<size_t> rowPairs_;  // pairs of each row the search makes
    std::vector<size_t> rowOrder_;  // the rows in the order they are searched
    std::vector<double> rowSpread_; // m², each row's squared distances from the last mean
};

} // namespace

void Gorix::tryCandidatesSideBySide(float candidate, int& candidateNumber, double& bestDeviation, bool& found,
                                    float& bestSpeed)
{
    WorkerPool& pool = *GorixPlugin::plugin->workerPool;
    const Pairing pairing = pairingOf(*this);
    const Drop::TrajectoryControls controls =
        drops.empty() ? Drop::TrajectoryControls() : drops.front()->trajectoryControls();
    const size_t dropCount = pairing.drops.size();
    std::vector<Lane> lanes(static_cast<size_t>(pool.laneCount()));
    for (Lane& lane : lanes) lane.prepare(dropCount);

    size_t candidateCount = 0;
    for (float speed = candidate; speed < origin::kCandidateLimit; speed = origin::nextCandidate(speed))
        ++candidateCount;
    KnownDeviations known(candidateCount, bestDeviation);
    candidatePairs_ = 0;
    skippedCandidatePairs_ = 0;

    // Eight candidates a lane between two looks at the outcomes: a lane that
    // waits for a core delays the batch's end by one candidate at most, while
    // the host still hears of every candidate within a fraction of a second.
    const size_t batchSize = 8 * lanes.size();
    std::vector<float> speeds;
    std::vector<osg::Vec3f> velocities; // candidate by candidate, in pairing order
    std::vector<Outcome> outcomes(batchSize);
    // What the next comparison reads: the deviation of the last candidate
    // with points (one whose searches were skipped cannot win: infinity), or
    // the stored one before any.
    double compared = standardDeviation;
    // The velocities of the last candidate with points when its searches
    // were skipped: the search ends showing its estimate, computed in full.
    std::vector<osg::Vec3f> unshownVelocities;
    bool unshown = false;
    const auto show = [&](const Outcome& outcome) {
        for (Drop* drop : drops) drop->pairsMet = 0;
        for (size_t k = 0; k < dropCount; ++k) pairing.drops[k]->pairsMet += outcome.pairsMet[k];
        showEstimate(outcome.count, outcome.mean, outcome.deviation);
    };
    size_t batchStart = 0; // index of the batch's first candidate
    while (candidate < origin::kCandidateLimit) {
        speeds.clear();
        velocities.clear();
        for (; speeds.size() < batchSize && candidate < origin::kCandidateLimit;
             candidate = origin::nextCandidate(candidate)) {
            for (Drop* drop : drops) {
                drop->velocity.normalize();
                drop->applyOriginVelocity(this, candidate);
            }
            updateOriginVelocityRange();
            for (const Drop* drop : pairing.drops) velocities.push_back(drop->velocity);
            speeds.push_back(candidate);
        }
        pool.forEach(speeds.size(), [&](size_t c, int lane) {
            const CandidateBar bar{prunesCandidates ? &known : nullptr, batchStart + c};
            Outcome& outcome = outcomes[c];
            lanes[static_cast<size_t>(lane)].estimate(pairing, velocities.data() + c * dropCount, controls, bar, outcome);
            if (outcome.count > 0 && !outcome.skipped) known.publish(batchStart + c, outcome.deviation);
        });

        const Outcome* lastShown = nullptr;
        const Outcome* lastWithPoints = nullptr;
        for (size_t c = 0; c < speeds.size(); ++c) {
            const Outcome& outcome = outcomes[c];
            candidatePairs_ += outcome.pairs;
            skippedCandidatePairs_ += outcome.skippedPairs;
            if (outcome.count > 0) {
                compared = outcome.skipped ? kUnknownDeviation : outcome.deviation;
                lastWithPoints = &outcome;
                if (!outcome.skipped) lastShown = &outcome;
            }
            if (bestDeviation > compared) {
                bestDeviation = compared;
                bestSpeed = speeds[c];
                found = true;
            }
            reportOriginSearchProgress(*this, ++candidateNumber, speeds[c], found, bestSpeed, bestDeviation);
        }
        if (lastWithPoints) unshown = lastWithPoints->skipped;
        if (lastWithPoints && unshown) {
            const size_t c = static_cast<size_t>(lastWithPoints - outcomes.data());
            unshownVelocities.assign(velocities.begin() + static_cast<std::ptrdiff_t>(c * dropCount),
                                     velocities.begin() + static_cast<std::ptrdiff_t>((c + 1) * dropCount));
        }
        batchStart += speeds.size();
        if (lastShown) show(*lastShown);
    }
    if (!unshown) return;
    Outcome& outcome = outcomes.front();
    lanes.front().estimate(pairing, unshownVelocities.data(), controls, CandidateBar(), outcome);
    show(outcome);
}
