// One common speed at the source for every drop of a dataset
// (Drop::applyOriginVelocity, Gorix::setOriginVelocity and the "minError"
// search), as thin members over origin/estimate/OriginVelocity.h that read the panel
// and report to the host.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "dataset/PhaseReport.h"
#include "drop/ImpactSpeedSolver.h"
#include "origin/estimate/OriginVelocity.h"
#include "origin/estimate/SearchProgress.h"
#include "plugin/GorixPlugin.h"

#include <cstdio>

namespace {

void reportOffsetNotFound() { std::fprintf(stderr, "origin velocity not found\n"); }

} // namespace

void reportOriginSearchProgress(const Gorix& dataset, int candidate, float speed, bool found, float bestSpeed,
                          double bestDeviation)
{
    const GorixPlugin* plugin = GorixPlugin::plugin;
    if (!plugin || !plugin->searchProgressHook) return;
    static const int candidates = originSearchCandidateCount();
    OriginSearchProgress progress;
    progress.source = progressSourceOf(dataset);
    progress.candidate = candidate;
    progress.candidates = candidates;
    progress.speed = speed;
    progress.found = found;
    progress.bestSpeed = bestSpeed;
    progress.bestDeviation = bestDeviation;
    plugin->searchProgressHook(progress, plugin->searchProgressContext);
}

namespace {

void normaliseAll(const std::vector<Drop*>& drops)
{
    for (Drop* drop : drops) drop->velocity.normalize();
}

// The pairs of one estimate of `dataset` as the pairing toggle stands: all
// to all every ordered pair, side against side upper times lower.
size_t pairsOf(const Gorix& dataset)
{
    if (!GorixPlugin::plugin->allToAllButton->getState()) return dataset.upperHalfDrops.size() * dataset.lowerHalfDrops.size();
    const size_t n = dataset.drops.size();
    return n < 2 ? 0 : n * (n - 1);
}

// Whether the candidate speeds from here on may be tried side by side: the
// estimate runs; there are threads to share them, or candidates that cannot
// win are skipped (then on the host's thread alone too, while a candidate's
// points fit in the estimate's budget, which a lane keeps whole); and
// applying an origin speed changes nothing of a drop but its velocity (no
// velocity samples to record, no offset to measure against the origin the
// candidate before found).
bool candidatesAreIndependent(const Gorix& dataset)
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    if (!plugin.originTypeButton->getState()) return false;
    if (plugin.workerPool->laneCount() < 2) {
        if (!dataset.prunesCandidates || pairsOf(dataset) > dataset.estimatePointBudget) return false;
    }
    for (const Drop* drop : dataset.drops)
        if (drop->recordVelocities || drop->offsetPending) return false;
    return true;
}

} // namespace

void Drop::applyOriginVelocity(Gorix* owner, float originSpeed)
{
    if (recordVelocities) {
        velocity *= owner->velocitySlider->getValue();
        updateTrajectory();
    }
    if (offsetPending) {
        originSpeedOffset = 0.0f;
        float offset = 0.0f;
        if (origin::measureOriginSpeedOffset(*points, *pointVelocities, owner->origin, offset)) {
            originSpeedOffset = offset;
            offsetPending = false;
        } else {
            reportOffsetNotFound();
        }
        velocity.normalize();
    }
    velocity *= origin::startSpeedFor(originSpeed, originSpeedOffset);
}

void Gorix::setOriginVelocity(float originSpeed)
{
    applyLengthLimit();
    for (Drop* drop : drops) {
        drop->velocity.normalize();
        originVelocitySlider->setValue(originSpeed);
        drop->applyOriginVelocity(this, originSpeed);
    }
    updateOriginVelocityRange();
    updateTrajectoriesAndOrigin();
    reportOrigin();
    fitOriginIfEnabled();
}

void Gorix::tabletPushEvent(velmora::mvTUIElement* element)
{
    if (element != minErrorButton) return;
    const WorkerPool::EventScope event(*GorixPlugin::plugin->workerPool);
    minimumDeviationSearch();
}

void Gorix::minimumDeviationSearch()
{
    applyLengthLimit();

    double bestDeviation = origin::kNoDeviation;
    bool found = false;
    float bestSpeed = 0.0f;
    int candidateNumber = 0;
    for (float candidate = origin::kFirstCandidateSpeed; candidate < origin::kCandidateLimit;
         candidate = origin::nextCandidate(candidate)) {
        if (candidatesAreIndependent(*this)) {
            tryCandidatesSideBySide(candidate, candidateNumber, bestDeviation, found, bestSpeed);
            break;
        }
        for (Drop* drop : drops) {
            drop->velocity.normalize();
            drop->applyOriginVelocity(this, candidate);
        }
        updateOriginVelocityRange();
        updateTrajectoriesAndOrigin();
        if (bestDeviation > standardDeviation) {
            bestDeviation = standardDeviation;
            bestSpeed = candidate;
            found = true;
        }
        reportOriginSearchProgress(*this, ++candidateNumber, candidate, found, bestSpeed, bestDeviation);
    }

    normaliseAll(drops);
    if (found) {
        for (Drop* drop : drops) drop->velocity *= bestSpeed;
    } else {
        // No candidate gave a deviation: measured drops go back to their own
        // speeds (solved from the stain size, or given by an NFI file), the
        // others to the speed of the slider.
        reportOffsetNotFound();
        for (Drop* drop : drops)
            drop->velocity *= drop->measured ? impact::singlePrecisionSpeed(drop->impactSpeed)
                                             : velocitySlider->getValue();
    }
    // For NFIX files the slider carries kappa, which a speed must not overwrite.
    if (found && !velocitySliderCarriesKappa) velocitySlider->setValue(bestSpeed);
    updateTrajectoriesAndOrigin();
    if (found)
        std::fprintf(stderr, "Origin: %f %f %f, standardDeviation=%f, minv=%f\n", static_cast<double>(origin.x()),
                     static_cast<double>(origin.y()), static_cast<double>(origin.z()),
                     static_cast<double>(static_cast<float>(standardDeviation)), static_cast<double>(bestSpeed));
    fitOriginIfEnabled();
}
