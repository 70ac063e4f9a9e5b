// What an origin fit depended on, and whether new inputs leave it the same:
// the drops bit for bit but for length limits their traces allow, the noise,
// the iteration limit and the start point.
#include "origin/fit/FitSolver.h"

#include <cstring>

namespace originfit::solver {
namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameBits(const osg::Vec3d& a, const osg::Vec3d& b)
{
    return sameBits(a.x(), b.x()) && sameBits(a.y(), b.y()) && sameBits(a.z(), b.z());
}

// Whether drop `now` is `then` bit for bit, its length limit aside.
bool sameDropButLimit(const FitDrop& then, const FitDrop& now)
{
    const FlightStart& a = then.flight;
    const FlightStart& b = now.flight;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!sameBits(then.startCovariance.m[r][c], now.startCovariance.m[r][c])) return false;
    return sameBits(a.position, b.position) && sameBits(a.velocity, b.velocity) && sameBits(a.diameter, b.diameter) &&
           sameBits(a.density, b.density) && sameBits(a.surfaceTension, b.surfaceTension) &&
           sameBits(a.floorHeight, b.floorHeight) && a.airResistance == b.airResistance &&
           a.maxPoints == b.maxPoints && then.speed == now.speed && then.usable == now.usable &&
           sameBits(then.share, now.share);
}

bool sameNoise(const FitNoise& a, const FitNoise& b)
{
    return sameBits(a.angle, b.angle) && sameBits(a.width, b.width) && sameBits(a.systematicFloor, b.systematicFloor) &&
           sameBits(a.launchSpeedLow, b.launchSpeedLow) && sameBits(a.launchSpeedHigh, b.launchSpeedHigh) &&
           sameBits(a.launchScatter, b.launchScatter);
}

double logLaunchSpeedOf(const OriginFitResult& fit) { return fit.launch.fitted ? std::log(fit.launch.speed) : 0.0; }

} // namespace


// Whether `fit` is a fit whose basis the inputs leave the same.
bool unchangedBy(const OriginFitResult* fit, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                 const FitNoise& noise, int maxIterations)
{
    return fit && fit->fitted && basisHolds(fit->basis, drops, start, noise, maxIterations);
}

// `same`, a fit whose basis the inputs leave the same, kept or fitted again from its start.
OriginFitResult unchangedFit(const OriginFitResult& same, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                             const FitNoise& noise, int maxIterations, WorkerPool* pool, UnchangedFit unchanged)
{
    if (unchanged == UnchangedFit::keep) {
        OriginFitResult kept = same;
        kept.kept = true;
        return kept;
    }
    const FitBasis& basis = same.basis;
    FitBasis replayed;
    OriginFitResult again =
        fitFrom(drops, start, noise, basis.warm ? &basis.warmStart : nullptr, maxIterations, pool, replayed,
                basis.warmCheckedCold, basis.warmOnly);
    // The basis stays the one the kept fit would carry, so that later calls decide alike.
    if (again.fitted) again.basis = basis;
    return again;
}

// Whether a longer length limit now lets some drop fly on where a trace of
// `fit` ended at the drop's old limit: that fit's point was found on flights
// cut short, and a warm start from it may keep what the cut made of it.
bool limitsOpenedCutTraces(const OriginFitResult& fit, const std::vector<FitDrop>& drops)
{
    const FitBasis& basis = fit.basis;
    if (basis.drops.size() != drops.size() || basis.lengthLimits.size() != drops.size()) return false;
    for (size_t i = 0; i < drops.size(); ++i) {
        const double then = basis.drops[i].flight.lengthLimit;
        const double now = drops[i].flight.lengthLimit;
        if (now > then && !basis.lengthLimits[i].holds(now, then)) return true;
    }
    return false;
}

WarmStart warmStartOf(const OriginFitResult& fit)
{
    return WarmStart{fit.position, logLaunchSpeedOf(fit), fit.changes, fit.residualScale};
}

} // namespace originfit::solver

namespace originfit {

using namespace solver;

bool basisHolds(const FitBasis& basis, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                const FitNoise& noise, int maxIterations)
{
    if (basis.drops.size() != drops.size() || basis.lengthLimits.size() != drops.size()) return false;
    if (basis.maxIterations != maxIterations) return false;
    if (!sameNoise(basis.noise, noise)) return false;
    if (basis.startUsed && !sameBits(basis.start, start)) return false;
    for (size_t i = 0; i < drops.size(); ++i) {
        if (!sameDropButLimit(basis.drops[i], drops[i])) return false;
        if (!basis.lengthLimits[i].holds(drops[i].flight.lengthLimit, basis.drops[i].flight.lengthLimit)) return false;
    }
    return true;
}

} // namespace originfit
