// The pieces of the mixture of origins that its search (OriginMixture.cpp),
// its seeds (MixtureSeeds.cpp) and its rounds of assignment and fit
// (MixtureRounds.cpp) share: the solutions as they are built, and the steps
// that build them. Private to origin/fit/.
//
// Units: metres, m/s, radians.
#pragma once

#include "origin/fit/OriginMixture.h"

#include <osg/Vec3d>

#include <cmath>
#include <limits>
#include <vector>

class WorkerPool;

namespace originfit::mixture {

// Where a component of a mixture sits before or after a fit: its point and
// the log of its common launch speed.
struct Seed {
    osg::Vec3d position;
    double logLaunchSpeed = 0.0;
};

// One origin while the mixture runs: its fit and its drops.
struct Component {
    OriginFitResult fit;
    std::vector<int> drops;
};

// A mixture of K origins: its components, which drop belongs to which, and its figures.
struct Solution {
    std::vector<Component> components;
    std::vector<int> assignment; // per drop: component, -1 outlier or not used
    std::vector<int> outliers;
    std::vector<HeldOriginTerms> terms; // per component, each drop's held-origin term at its fit
    int rounds = 0;
    bool settled = false;
    bool fitted = false;    // every component was fitted
    bool supported = false;
    double cost = std::numeric_limits<double>::infinity();
    int unknowns = 0;
};

// What every solution of one mixture shares.
struct MixtureContext {
    const std::vector<FitDrop>& drops;
    const std::vector<int>& used; // the drops the single fit used
    const FitNoise& noise;
    const MixtureOptions& options;
    WorkerPool* pool;
    double priorLogLaunchSpeed = 0.0; // the launch prior's centre, for an origin without a fitted launch speed
};

// The free changes of a drop: up and side, and δ where its speed is not held.
inline int freeChanges(const FitDrop& drop) { return drop.speed == SpeedSource::held ? 2 : 3; }

// L of a fit, or the launch prior's centre where the fit has none (ln m/s).
inline double logLaunchOf(const MixtureContext& context, const OriginFitResult& fit)
{
    return fit.launch.fitted ? std::log(fit.launch.speed) : context.priorLogLaunchSpeed;
}

// The densest points of the closest approaches of the used drops' straight
// start lines, densest first: a mean shift from the densest cells of
// midpoints, each midpoint weighted by how near its lines pass.
std::vector<osg::Vec3d> densestApproaches(const std::vector<FitDrop>& drops, const std::vector<int>& used);

// The seeds at the components' fitted points and launch speeds.
std::vector<Seed> seedsOf(const MixtureContext& context, const std::vector<Component>& components);

// The densest seed at least kSeedBandwidth from every one of `taken`; false when none is.
bool freeSeed(const std::vector<osg::Vec3d>& densest, const std::vector<Seed>& taken, osg::Vec3d& seed);

// The drops with only `members` usable.
std::vector<FitDrop> withOnly(const std::vector<FitDrop>& drops, const std::vector<int>& members);

// The drops of component `k` that tell it apart from the others: all of
// them when it is the only one.
std::vector<int> decisiveDrops(const Solution& solution, size_t k);

// Alternates fit and assignment from `seeds` until no drop changes origin, a
// component is left with too few drops, or the round limit.
Solution alternate(const MixtureContext& context, const std::vector<Seed>& seeds);

// The single fit as the mixture of one origin: every used drop in it but
// those whose residual lies beyond kRejectionResidual, counted as outliers.
Solution singleSolution(const MixtureContext& context, const OriginFitResult& single);

// Whether solution `a` is better than `b`: supported before unsupported, then of the lower cost.
bool lowerCost(const Solution& a, const Solution& b);

} // namespace originfit::mixture
