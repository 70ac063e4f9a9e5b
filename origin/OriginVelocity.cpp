// One common speed at the source for every drop of a dataset: the drop's
// origin-speed offset, the origin speed field, and the search for the origin
// speed with the smallest spread ("minError").
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "drop/ImpactSpeedSolver.h"
#include "origin/SearchProgress.h"
#include "plugin/GorixPlugin.h"

#include <cstdio>

namespace {

constexpr float kFirstCandidateSpeed = 3.5f; // m/s
constexpr double kCandidateStep = 0.05;      // m/s
constexpr float kCandidateLimit = 21.5f;     // m/s, exclusive
constexpr double kNoDeviation = 100000.0;    // m

void reportOffsetNotFound() { std::fprintf(stderr, "origin velocity not found\n"); }

// Index of the last trajectory point before the distance to `origin` first
// rises; -1 when it never rises again.
int pointWhereApproachEnds(const osg::Vec3Array& points, const osg::Vec3f& origin)
{
    float previous = 1000000.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const float distance = (points[i] - origin).length();
        // Distances 5, 3, 4 rise at index 2, so the result is 1; equal distances do not end the
        // approach.
        if (distance > previous) return static_cast<int>(i) - 1;
        previous = distance;
    }
    return -1;
}

// Measures the speed gained (m/s) between the stain and the point where the
// trajectory stops approaching the origin. False when there is no such point
// or no recorded velocity for it.
bool measureOriginSpeedOffset(const Drop& drop, const osg::Vec3f& origin, float& offset)
{
    if (drop.points->empty()) return false;
    // The point 0 itself farther than 1000000 m from the origin gives the
    // index -1 as well, and counts as not found.
    const int index = pointWhereApproachEnds(*drop.points, origin);
    const osg::Vec3Array& velocities = *drop.pointVelocities;
    if (index < 0 || static_cast<size_t>(index) >= velocities.size()) return false;
    offset = velocities[index].length() - velocities[0].length();
    return true;
}

float nextCandidate(float speed) { return static_cast<float>(static_cast<double>(speed) + kCandidateStep); }

// Hands one candidate's outcome to the host's progress hook, when it set one;
// without a hook nothing happens.
void reportSearchProgress(const Gorix& dataset, int candidate, float speed, bool found, float bestSpeed,
                          double bestDeviation)
{
    const GorixPlugin* plugin = GorixPlugin::plugin;
    if (!plugin || !plugin->searchProgressHook) return;
    static const int candidates = originSearchCandidateCount();
    OriginSearchProgress progress;
    progress.dataset = &dataset;
    progress.candidate = candidate;
    progress.candidates = candidates;
    progress.speed = speed;
    progress.found = found;
    progress.bestSpeed = bestSpeed;
    progress.bestDeviation = bestDeviation;
    plugin->searchProgressHook(progress, plugin->searchProgressContext);
}

void normaliseAll(const std::vector<Drop*>& drops)
{
    for (Drop* drop : drops) drop->velocity.normalize();
}

} // namespace

int originSearchCandidateCount()
{
    int count = 0;
    for (float candidate = kFirstCandidateSpeed; candidate < kCandidateLimit; candidate = nextCandidate(candidate))
        ++count;
    return count;
}

void Drop::applyOriginVelocity(Gorix* owner, float originSpeed)
{
    if (recordVelocities) {
        velocity *= owner->velocitySlider->getValue();
        updateTrajectory();
    }
    if (offsetPending) {
        originSpeedOffset = 0.0f;
        float offset = 0.0f;
        if (measureOriginSpeedOffset(*this, owner->origin, offset)) {
            originSpeedOffset = offset;
            offsetPending = false;
        } else {
            reportOffsetNotFound();
        }
        velocity.normalize();
    }
    float startSpeed = originSpeed - originSpeedOffset;
    if (startSpeed < 0.0f)
        startSpeed = static_cast<float>(static_cast<double>(originSpeedOffset) + 0.01) - originSpeedOffset;
    velocity *= startSpeed;
}

void Gorix::setOriginVelocity(float originSpeed)
{
    for (Drop* drop : drops) {
        drop->lengthLimit = lengthSlider->getValue();
        drop->velocity.normalize();
        originVelocitySlider->setValue(originSpeed);
        drop->applyOriginVelocity(this, originSpeed);
    }
    updateOriginVelocityRange();
    updateAllTrajectories();
    computeOriginIfEnabled();
    reportOrigin();
}

void Gorix::tabletPushEvent(velmora::mvTUIElement* element)
{
    if (element == minErrorButton) minimumDeviationSearch();
}

void Gorix::minimumDeviationSearch()
{
    for (Drop* drop : drops) drop->lengthLimit = lengthSlider->getValue();

    double bestDeviation = kNoDeviation;
    bool found = false;
    float bestSpeed = 0.0f;
    int candidateNumber = 0;
    for (float candidate = kFirstCandidateSpeed; candidate < kCandidateLimit; candidate = nextCandidate(candidate)) {
        for (Drop* drop : drops) {
            drop->velocity.normalize();
            drop->applyOriginVelocity(this, candidate);
        }
        updateOriginVelocityRange();
        updateAllTrajectories();
        computeOriginIfEnabled();
        if (bestDeviation > standardDeviation) {
            bestDeviation = standardDeviation;
            bestSpeed = candidate;
            found = true;
        }
        reportSearchProgress(*this, ++candidateNumber, candidate, found, bestSpeed, bestDeviation);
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
    updateAllTrajectories();
    computeOriginIfEnabled();
    if (found)
        std::fprintf(stderr, "Origin: %f %f %f, standardDeviation=%f, minv=%f\n", static_cast<double>(origin.x()),
                     static_cast<double>(origin.y()), static_cast<double>(origin.z()),
                     static_cast<double>(static_cast<float>(standardDeviation)), static_cast<double>(bestSpeed));
}
