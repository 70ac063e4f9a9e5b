// The candidate speeds of the "minError" search tried side by side: each
// candidate's velocities made on the drops one candidate after the other, as
// the search one by one makes them; every candidate's trajectories and
// estimate on a lane of the worker pool, in storage of the lane's own; the
// outcomes then taken in candidate order, so that the search ends exactly as
// one by one.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "origin/OriginEstimate.h"
#include "origin/OriginVelocity.h"
#include "origin/SegmentTable.h"
#include "origin/WorkerPool.h"
#include "plugin/GorixPlugin.h"

#include <osg/Array>
#include <osg/ref_ptr>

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
// the pairing the pairs it was one of.
struct Outcome {
    int count = 0; // 0: computeOrigin would change nothing
    osg::Vec3f mean;
    double deviation = 0.0; // m
    std::vector<int> pairsMet;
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
    // started at `velocities` (in pairing order).
    void estimate(const Pairing& pairing, const osg::Vec3f* velocities, const Drop::TrajectoryControls& controls,
                  Outcome& outcome)
    {
        outcome.count = 0;
        if (!pairing.estimates) return;
        traceAll(pairing, velocities, controls);
        size_t rowCount = 0;
        if (pairing.allToAll) {
            origin::fillUnitDirections(views_, unitDirections_);
            rowCount = views_.size();
            prepareRows(rowCount);
            for (size_t a = 0; a < rowCount; ++a)
                origin::searchAllToAllRow(views_, unitDirections_, pairing.threshold, a, rows_[a], partners_[a]);
        } else {
            lowerViews_.assign(views_.begin() + static_cast<std::ptrdiff_t>(pairing.upperCount), views_.end());
            rowCount = pairing.upperCount;
            prepareRows(rowCount);
            for (size_t a = 0; a < rowCount; ++a)
                origin::searchSidesRow(views_[a], lowerViews_, rows_[a], partners_[a]);
        }
        const origin::RowTotal total = origin::totalOf(rows_, rowCount);
        outcome.count = total.count;
        if (total.count == 0) return;
        outcome.mean = origin::meanOf(total);
        outcome.deviation = origin::sampleDeviation(rows_, rowCount, total.count, outcome.mean);
        // Partners name the drops all to all, the lower side side against side.
        const size_t partnerStart = pairing.allToAll ? 0 : pairing.upperCount;
        outcome.pairsMet.assign(pairing.drops.size(), 0);
        for (size_t row = 0; row < rowCount; ++row) {
            outcome.pairsMet[row] += static_cast<int>(partners_[row].size());
            for (size_t partner : partners_[row]) ++outcome.pairsMet[partnerStart + partner];
        }
    }

private:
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
    void prepareRows(size_t rowCount)
    {
        if (rows_.size() < rowCount) rows_.resize(rowCount);
        if (partners_.size() < rowCount) partners_.resize(rowCount);
        for (size_t row = 0; row < rowCount; ++row) {
            rows_[row].clear();
            partners_[row].clear();
        }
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
    origin::PartnerRows partners_;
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

    // Eight candidates a lane between two looks at the outcomes: a lane that
    // waits for a core delays the batch's end by one candidate at most, while
    // the host still hears of every candidate within a fraction of a second.
    const size_t batchSize = 8 * lanes.size();
    std::vector<float> speeds;
    std::vector<osg::Vec3f> velocities; // candidate by candidate, in pairing order
    std::vector<Outcome> outcomes(batchSize);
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
            lanes[static_cast<size_t>(lane)].estimate(pairing, velocities.data() + c * dropCount, controls, outcomes[c]);
        });

        const Outcome* lastShown = nullptr;
        for (size_t c = 0; c < speeds.size(); ++c) {
            if (outcomes[c].count > 0) {
                standardDeviation = outcomes[c].deviation;
                lastShown = &outcomes[c];
            }
            if (bestDeviation > standardDeviation) {
                bestDeviation = standardDeviation;
                bestSpeed = speeds[c];
                found = true;
            }
            reportOriginSearchProgress(*this, ++candidateNumber, speeds[c], found, bestSpeed, bestDeviation);
        }
        if (!lastShown) continue;
        for (Drop* drop : drops) drop->pairsMet = 0;
        for (size_t k = 0; k < dropCount; ++k) pairing.drops[k]->pairsMet += lastShown->pairsMet[k];
        showEstimate(lastShown->count, lastShown->mean, lastShown->deviation);
    }
}
