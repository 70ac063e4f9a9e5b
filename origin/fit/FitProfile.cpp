// The speed profile of a fit: the fit with the common launch speed held at
// each of a set of speeds, each warm from its neighbour nearer the fit's own.
#include "origin/fit/FitSolver.h"

#include <algorithm>

namespace originfit {

using namespace solver;

std::vector<double> profileSpeeds(double low, double high, int count)
{
    std::vector<double> speeds;
    if (count <= 0 || !(low > 0.0) || !(high >= low) || !std::isfinite(high)) return speeds;
    const double logLow = std::log(low);
    const double logHigh = std::log(high);
    for (int k = 0; k < count; ++k)
        speeds.push_back(count == 1 ? low : std::exp(logLow + (logHigh - logLow) * k / (count - 1)));
    return speeds;
}

std::vector<SpeedProfilePoint> speedProfile(const std::vector<FitDrop>& drops, const OriginFitResult& fit,
                                            const FitNoise& noise, const std::vector<double>& speeds, WorkerPool* pool)
{
    std::vector<SpeedProfilePoint> profile;
    if (!fit.fitted || !fit.launch.fitted || fit.changes.size() != drops.size()) return profile;
    const double fitted = std::log(fit.launch.speed);
    // The speeds in the order they are fitted: outward from the fit's own on
    // either side, each from the point of its neighbour nearer the fit.
    std::vector<size_t> below;
    std::vector<size_t> above;
    for (size_t k = 0; k < speeds.size(); ++k) (std::log(speeds[k]) < fitted ? below : above).push_back(k);
    const auto logOf = [&](size_t k) { return std::log(speeds[k]); };
    std::sort(below.begin(), below.end(), [&](size_t a, size_t b) { return logOf(a) > logOf(b); });
    std::sort(above.begin(), above.end(), [&](size_t a, size_t b) { return logOf(a) < logOf(b); });

    profile.resize(speeds.size());
    std::vector<LengthLimitWindow> limits(drops.size());
    FitContext context{drops, noise, pool, limits.data()};
    for (const std::vector<size_t>* side : {&below, &above}) {
        WarmStart warm = warmStartOf(fit);
        for (size_t k : *side) {
            SpeedProfilePoint& point = profile[k];
            point.launchSpeed = speeds[k];
            warm.logLaunchSpeed = logOf(k);
            FitRun run = warmRun(context, warm, kMaxIterations, true);
            if (!run.ran) continue;
            OriginFitResult held;
            held.residuals.assign(drops.size(), -1.0);
            if (!describeFit(drops, run.ws, run.state, noise, held)) continue;
            point.fitted = true;
            point.position = held.position;
            point.cost = dataCost(run.ws, run.ws.terms);
            point.largestSemiAxis = held.semiAxes[2];
            point.termination = held.termination;
            warm = WarmStart{held.position, logOf(k), held.changes, held.residualScale};
        }
    }
    return profile;
}

} // namespace originfit
