// Several origins on one wall: the stains separated into the blows that cast
// them, each blow's region of origin fitted from its own stains, beside the
// single fit of all of them.
//
// The model: K origins (1 … 4), each a fit of the kind OriginFit.h makes (its
// own X, the per-drop changes θᵢ of its drops, its own common launch speed L
// where drops are tied to one, the robust loss on each drop's term), and an
// outlier class. Each stain belongs to the origin whose held-origin term
// (termsAtOrigin) is the smallest; a stain whose normalised residual lies
// beyond kRejectionResidual at every origin is an outlier. While assignment
// and fit alternate, each origin's fit weighs every drop by its share of the
// origin (FitDrop::share: e^(-ρ/2) of its term there over the same of every
// origin and of the outlier class), so that a drop between two origins pulls
// on both; the assignment reported is hard, and once it is found each origin
// is fitted again as the single fit fits drops (cold, from its point), on its
// own stains alone; beyond kMixtureSampleDrops warm from the alternation's
// fit first, cold only where that does not converge.
//
// Start points: the closest approaches of the pairs of straight start lines
// form clouds around the sources; their densest points (mean shift on the
// pairs' midpoints, each weighted by how near its lines pass) seed the
// origins, and so does each solution with one origin fewer plus the densest
// point it leaves unexplained. From a seed, assignment and fit alternate
// until no stain changes origin.
//
// K is chosen by the Bayesian information criterion
//   BIC(K) = F_K / s + p_K ln n,
// F_K the sum of the origins' costs (each fit's F at σ₀ = 0.5 cm) and
// kOutlierCost per outlier, p_K the unknowns (per origin X and, where it is
// fitted, L; per drop its free changes, 2 or 3 with δ, the same for every K),
// n the residual components of the N drops (2 each) and the priors of their
// changes, and s = max(1, F / (n - p)) of the supported solution that fits
// best, so that a noise model that undercounts the real scatter does not buy
// origins. A K is supported only when each origin
// has at least `minStains` stains from at least two directions
// (kMinDirectionSpread apart) and every two origins lie apart by more than
// their regions (the squared Mahalanobis distance of their difference under
// the sum of their covariances at least kMinSeparationSquared) and by at
// least kMinOriginDistance. One origin is
// the answer unless a supported K ≥ 2 has a lower BIC; that origin is the
// single fit itself.
//
// Units: metres, m/s, radians.
#pragma once

#include "origin/fit/OriginFit.h"

#include <osg/Vec3d>

#include <vector>

class WorkerPool;

namespace originfit {

constexpr int kMaxOrigins = 4;
constexpr int kMinOriginStains = 6;
const double kMinDirectionSpread = 10.0 * osg::PI / 180.0; // radians between two start directions of one origin
constexpr double kMinSeparationSquared = 16.27;            // χ² with 3 degrees of freedom at 99.9 %
// m: two origins nearer than this are one blow. The flights of one blow do
// not all meet in one point (drops of other sizes and speeds, a model that
// holds them only so far), and on a large file regions small enough to part
// two points a few centimetres apart would split one blow by its speeds.
constexpr double kMinOriginDistance = 0.25;
// The cost of an outlier: the robust loss's limit for a term far in its tail.
constexpr double kOutlierCost = 3.0 * kHuberThreshold * kRejectionResidual - kHuberThreshold * kHuberThreshold;
// The most drops on which the mixture chooses K and its origins; a larger
// file's drops are then assigned to them and each origin fitted on all of its own.
constexpr int kMixtureSampleDrops = 400;

// How the mixture is asked to run; the defaults choose K.
struct MixtureOptions {
    int origins = 0;                  // 0: K chosen from 1 … maxOrigins; else this K (fewer where the stains do not support it)
    int maxOrigins = kMaxOrigins;     // the largest K tried when choosing
    int minStains = kMinOriginStains; // the fewest stains of one origin
    int maxRounds = 6;                // alternations of assignment and fit from one seed
};

// One origin of the mixture: its fit and its stains.
struct MixtureOrigin {
    OriginFitResult fit;    // the fit of its drops alone (the single fit itself when it is the only origin)
    std::vector<int> drops; // indices of its drops, ascending
};

// One K the mixture tried.
struct MixtureCandidate {
    int origins = 0;
    bool supported = false; // every origin had its stains and the origins lay apart
    double cost = 0.0;      // F_K
    int unknowns = 0;       // p_K
    double criterion = 0.0; // BIC(K); meaningful when supported
};

// How cleanly the stains separated into the origins reported.
enum class Separation {
    single,    // one origin explains the stains
    separated, // several origins, each stain fitting one of them clearly
    unclear,   // the stains suggest more than one blow but do not separate cleanly: one origin that
               // down-weights more than a quarter of them, or several of which more than a fifth of
               // the stains fit two alike (within the Huber threshold's square of each other)
};

// "single", "separated", "unclear".
const char* separationName(Separation separation);

// The mixture's answer. Without a fit (`fitted` false) there are no origins,
// every assignment is -1 and `candidates` is empty.
struct OriginMixtureResult {
    bool fitted = false;
    std::vector<MixtureOrigin> origins; // most stains first (ties: the lower first drop)
    std::vector<int> assignment;        // per drop: the index of its origin, -1 for outliers and drops not used
    std::vector<int> outliers;          // usable drops fitting no origin, ascending
    std::vector<MixtureCandidate> candidates; // per K tried, ascending
    int askedOrigins = 0;               // the K asked for (MixtureOptions::origins); 0: chosen
    int chosenOrigins = 0;              // K of the answer
    int rounds = 0;                     // alternations of the answer
    bool settled = false;               // the answer's last round changed no stain's origin
    int ambiguousDrops = 0;             // drops of an origin that fit another within the Huber threshold's square of their own
    Separation separation = Separation::single;
};

// Separates `drops` into origins. `single` is the single fit of the same
// drops (fitOrigin): the answer with one origin, and where the search
// starts. Without it (not fitted) there is no mixture. With `options.origins`
// set, that K is fitted when the stains support it, else the largest K below
// it that they support. Deterministic: the same result for any `pool`.
OriginMixtureResult fitOriginMixture(const std::vector<FitDrop>& drops, const OriginFitResult& single,
                                     const FitNoise& noise, const MixtureOptions& options = MixtureOptions(),
                                     WorkerPool* pool = nullptr);

} // namespace originfit
