// The 90 % region of a finished origin fit and its report: the covariance of
// X scaled by the misfit, the ellipsoid's axes, the launch speed's interval,
// and the drops down-weighted.
#include "origin/fit/FitSolver.h"

namespace originfit::solver {
namespace {

// Tallies the used drops alone, so a drop left out of the fit does not show in the counts.
SpeedSourceCounts countSpeedSources(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    SpeedSourceCounts counts;
    for (int i : used) {
        switch (drops[i].speed) {
        case SpeedSource::measured: ++counts.measured; break;
        case SpeedSource::fromFile: ++counts.fromFile; break;
        case SpeedSource::sharedLaunch: ++counts.sharedLaunch; break;
        case SpeedSource::held: ++counts.held; break;
        }
    }
    return counts;
}

} // namespace

// The region and the report of a finished run; false when the fit's
// information about X is singular (the flights pin no point).
bool describeFit(const std::vector<FitDrop>& drops, Workspace& ws, const FitState& state, const FitNoise& noise,
                 OriginFitResult& fit)
{
    // The terms in `ws.terms` must already be scaled to the last σ₀, since only the Jacobian takes
    // the tolerance here. With L held, its row and column are the identity's, so the 4 × 4 matrix
    // can still be inverted and X is unaffected.
    const Mat44 information = globalInformation(ws, state, kFinalTolerance);
    Mat44 inverse;
    if (!invertPositiveDefinite(information, inverse)) return false;
    fit.residualScale = state.cost / degreesOfFreedom(ws);
    // A misfit below 1 never shrinks the region: 0.4 gives a scale of 1, while 4 doubles the
    // spreads before the floor is added.
    const double scale = std::max(1.0, fit.residualScale);
    const double floor = noise.systematicFloor * noise.systematicFloor;
    // Taking the corner of the full inverse carries the uncertainty of an estimated L into X. The
    // floor is added after scaling, so the misfit does not multiply it.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) fit.covariance.m[r][c] = inverse.m[r][c] * scale + (r == c ? floor : 0.0);
    if (!isFinite(fit.covariance)) return false;

    double values[3];
    symmetricEigen(fit.covariance, values, fit.axes);
    for (int k = 0; k < 3; ++k) {
        // Rounding can leave a tiny negative eigenvalue, which would make the root NaN.
        fit.semiAxes[k] = std::sqrt(kRegionMahalanobisSquared * std::max(0.0, values[k]));
        fit.axisHalfWidths[k] = kAxisQuantile * std::sqrt(std::max(0.0, fit.covariance.m[k][k]));
    }
    fit.fitted = true;
    fit.dropsUsed = static_cast<int>(ws.used.size());
    fit.globalUnknowns = globalUnknowns(ws);
    fit.speedSources = countSpeedSources(drops, ws.used);
    fit.position = state.x;
    fit.iterations = state.iterations;
    fit.termination = state.converged ? FitTermination::converged : FitTermination::iterationLimit;
    fit.converged = state.converged;
    fit.cost = state.cost;
    fit.changes = state.changes;
    if (ws.launch.estimated) {
        LaunchSpeedFit& launch = fit.launch;
        launch.fitted = true;
        launch.speed = std::exp(state.logLaunchSpeed);
        launch.logSigma = std::sqrt(std::max(0.0, inverse.m[kLaunchRow][kLaunchRow]) * scale);
        // The interval is symmetric in L, so `speed` is the geometric mean of `low` and `high`.
        launch.low = std::exp(state.logLaunchSpeed - kAxisQuantile * launch.logSigma);
        launch.high = std::exp(state.logLaunchSpeed + kAxisQuantile * launch.logSigma);
        launch.priorCentre = std::exp(ws.launch.priorCentre);
        launch.priorLogSigma = ws.launch.priorSigma;
    }
    // `residuals` must already be sized per drop; entries of unused drops keep their earlier
    // value, -1 from noFit.
    for (int i : ws.used) {
        const double term = ws.terms[i].term;
        fit.residuals[i] = std::sqrt(std::max(0.0, term));
        if (ws.loss.downWeights(term)) fit.downWeighted.push_back(i);
    }
    return true;
}

} // namespace originfit::solver
