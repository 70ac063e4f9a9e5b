// The scratch storage of an origin fit's run: which drops it uses, their
// precisions, and what it assumes of the common launch speed.
#include "origin/fit/FitSolver.h"

namespace originfit::solver {
namespace {

// Cᵢ⁻¹, with the speed row and column replaced by the identity's for a drop
// whose speed is held. False when Cᵢ is singular.
bool precisionOf(const FitDrop& drop, Mat33& precision)
{
    Matrix3 c = drop.startCovariance;
    if (speedHeld(drop)) {
        c.m[0][2] = c.m[2][0] = c.m[1][2] = c.m[2][1] = 0.0;
        c.m[2][2] = 1.0;
    }
    return invertPositiveDefinite(toMat(c), precision);
}

} // namespace

// The launch model of the used drops under `noise`: L estimated when some
// used drop is tied to it, its prior from the noise's range or, without one,
// about the tied drops' start speeds.
LaunchModel launchModelOf(const std::vector<FitDrop>& drops, const std::vector<int>& used, const FitNoise& noise)
{
    LaunchModel launch;
    launch.scatter = noise.launchScatter;
    double logSum = 0.0;
    int tied = 0;
    for (int i : used) {
        if (drops[i].speed != SpeedSource::sharedLaunch) continue;
        logSum += std::log(drops[i].flight.velocity.length());
        ++tied;
    }
    launch.tied = tied > 0;
    launch.estimated = launch.tied;
    if (hasLaunchSpeedRange(noise)) {
        launch.priorCentre = 0.5 * (std::log(noise.launchSpeedLow) + std::log(noise.launchSpeedHigh));
        launch.priorSigma = std::max(kMinLaunchPriorSpread,
                                     (std::log(noise.launchSpeedHigh) - std::log(noise.launchSpeedLow)) /
                                         (2.0 * kAxisQuantile));
    } else if (tied > 0) {
        launch.priorCentre = logSum / tied;
    }
    return launch;
}

Workspace workspaceFor(const std::vector<FitDrop>& drops, const FitNoise& noise, WorkerPool* pool,
                       LengthLimitWindow* limits)
{
    Workspace ws;
    ws.pool = pool;
    ws.limits = limits;
    ws.precision.resize(drops.size());
    ws.terms.resize(drops.size());
    ws.trial.resize(drops.size());
    ws.blocks.resize(drops.size());
    ws.tied.assign(drops.size(), 0);
    ws.shares.assign(drops.size(), 0.0);
    for (size_t i = 0; i < drops.size(); ++i) {
        const FitDrop& drop = drops[i];
        const double speed = drop.flight.velocity.length();
        const bool startable = drop.usable && drop.share > 0.0 && drop.share <= 1.0 && speed > 0.0 &&
                               std::isfinite(speed) && isFinitePoint(drop.flight.position) &&
                               precisionOf(drop, ws.precision[i]);
        ws.shares[i] = drop.share;
        if (!startable) continue;
        ws.used.push_back(static_cast<int>(i));
        ws.tied[i] = drop.speed == SpeedSource::sharedLaunch ? 1 : 0;
    }
    ws.launch = launchModelOf(drops, ws.used, noise);
    return ws;
}

} // namespace originfit::solver
