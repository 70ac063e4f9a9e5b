// The candidate speeds of the "minError" search tried side by side: each
// candidate's velocities made on the drops one candidate after the other, as
// the search one by one makes them; the candidates' estimates made side by
// side on the worker pool (origin/estimate/CandidateSearch.h); the outcomes then taken
// in candidate order, so that the search ends exactly as one by one.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "origin/estimate/CandidateSearch.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/estimate/OriginVelocity.h"
#include "parallel/WorkerPool.h"
#include "plugin/GorixPlugin.h"

#include <vector>

namespace {

// How the estimate pairs the drops as the toggles stand (read on the host's
// thread): the drops in the order of their trajectories, every drop all to
// all, the upper side then the lower side against side, and with them the
// starts of their flights but for the velocity each candidate gives.
struct DatasetPairing {
    origin::CandidatePairing pairing;
    std::vector<Drop*> drops;
};

DatasetPairing pairingOf(const Gorix& dataset)
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    DatasetPairing of;
    origin::CandidatePairing& pairing = of.pairing;
    pairing.allToAll = plugin.allToAllButton->getState();
    if (pairing.allToAll) {
        pairing.threshold = origin::angleThreshold(plugin.angleEdit->getValue());
        pairing.estimates = !dataset.drops.empty();
        of.drops = dataset.drops;
    } else {
        pairing.estimates = !dataset.upperHalfDrops.empty();
        of.drops = dataset.upperHalfDrops;
        of.drops.insert(of.drops.end(), dataset.lowerHalfDrops.begin(), dataset.lowerHalfDrops.end());
        pairing.upperCount = dataset.upperHalfDrops.size();
    }
    const Drop::TrajectoryControls controls =
        dataset.drops.empty() ? Drop::TrajectoryControls() : dataset.drops.front()->trajectoryControls();
    for (const Drop* drop : of.drops) pairing.starts.push_back(drop->traceStart(osg::Vec3f(), controls));
    return of;
}

} // namespace

void Gorix::tryCandidatesSideBySide(float candidate, int& candidateNumber, double& bestDeviation, bool& found,
                                    float& bestSpeed)
{
    WorkerPool& pool = *GorixPlugin::plugin->workerPool;
    const DatasetPairing of = pairingOf(*this);
    const origin::CandidatePairing& pairing = of.pairing;
    const size_t dropCount = of.drops.size();
    const size_t laneCount = static_cast<size_t>(pool.laneCount());
    origin::CandidateLanes lanes(laneCount, dropCount);

    size_t candidateCount = 0;
    for (float speed = candidate; speed < origin::kCandidateLimit; speed = origin::nextCandidate(speed))
        ++candidateCount;
    origin::KnownDeviations known(candidateCount, bestDeviation);
    candidatePairs_ = 0;
    skippedCandidatePairs_ = 0;

    // Eight candidates a lane between two looks at the outcomes: a lane that
    // waits for a core delays the batch's end by one candidate at most, while
    // the host still hears of every candidate within a fraction of a second.
    const size_t batchSize = 8 * laneCount;
    std::vector<float> speeds;
    std::vector<osg::Vec3f> velocities; // candidate by candidate, in pairing order
    std::vector<origin::CandidateOutcome> outcomes(batchSize);
    // What the next comparison reads: the deviation of the last candidate
    // with points (one whose searches were skipped cannot win: infinity), or
    // the stored one before any.
    double compared = standardDeviation;
    // The velocities of the last candidate with points when its searches
    // were skipped: the search ends showing its estimate, computed in full.
    std::vector<osg::Vec3f> unshownVelocities;
    bool unshown = false;
    const auto show = [&](const origin::CandidateOutcome& outcome) {
        for (Drop* drop : drops) drop->pairsMet = 0;
        for (size_t k = 0; k < dropCount; ++k) of.drops[k]->pairsMet += outcome.pairsMet[k];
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
            for (const Drop* drop : of.drops) velocities.push_back(drop->velocity);
            speeds.push_back(candidate);
        }
        // The last candidate of the search is searched whole beside the
        // others, as its estimate is shown.
        const bool lastBatch = !(candidate < origin::kCandidateLimit);
        const size_t inFull = lastBatch ? speeds.size() - 1 : origin::CandidateLanes::kNoCandidate;
        lanes.estimateBatch(pool, pairing, velocities.data(), speeds.size(), known, batchStart, prunesCandidates,
                            outcomes.data(), inFull);

        const origin::CandidateOutcome* lastShown = nullptr;
        const origin::CandidateOutcome* lastWithPoints = nullptr;
        for (size_t c = 0; c < speeds.size(); ++c) {
            const origin::CandidateOutcome& outcome = outcomes[c];
            candidatePairs_ += outcome.pairs;
            skippedCandidatePairs_ += outcome.skippedPairs;
            if (outcome.count > 0) {
                compared = outcome.skipped ? origin::kUnknownDeviation : outcome.deviation;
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
    origin::CandidateOutcome& outcome = outcomes.front();
    lanes.estimateInFull(pairing, unshownVelocities.data(), outcome);
    show(outcome);
}
