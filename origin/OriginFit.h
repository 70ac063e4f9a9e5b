// The fitted region of origin: a maximum-likelihood fit of the source point to
// the stains' measurements, beside the pair-intersection estimate.
//
// Unknowns: the origin X and, per drop, a small change θᵢ = (up, side, ln v)
// of its back-traced start direction (along the two change axes of
// FitNoise.h, radians) and of its log start speed. Cost:
//   F = Σᵢ ρ(θᵢᵀ Cᵢ⁻¹ θᵢ + |Pᵢ (X - cᵢ)|² / σ₀²)
// with cᵢ the point of the drop's flight traced from its changed start that is
// nearest to X, Pᵢ = I - t tᵀ for the flight's unit direction t there, σ₀ a
// model tolerance stepped down through 5, 2, 1 and 0.5 cm, and ρ Huber's
// function at k = 2.5 on the square root of each drop's term, with a bounded
// tail beyond 10 (OriginFit.cpp). Drops without
// a stain size keep their speed (Δ ln v = 0). Levenberg-Marquardt with each
// drop's 3 × 3 block eliminated (Schur complement).
//
// The 90 % region: Σ_X = S⁻¹ max(1, F / (2N - 3)) + s² I, S the Schur matrix
// at the fit, N the drops used, s the systematic floor; the ellipsoid of
// squared Mahalanobis distance ≤ 6.25.
//
// Units: metres, m/s, radians.
#pragma once

#include "origin/FitFlight.h"
#include "origin/FitNoise.h"
#include "origin/Matrix3.h"

#include <osg/Vec3d>

#include <vector>

class WorkerPool;

namespace originfit {

constexpr double kRegionMahalanobisSquared = 6.25; // χ² with 3 degrees of freedom at 90 %
constexpr double kAxisQuantile = 1.645;            // normal quantile at 95 %: ±1.645 σ holds 90 %
constexpr double kHuberThreshold = 2.5;            // normalised residual above which a drop is down-weighted
constexpr int kMinFitDrops = 3;
constexpr int kMaxIterations = 100;

// One drop as the fit takes it.
struct FitDrop {
    FlightStart flight;        // the drop's own start values and physics
    Matrix3 startCovariance;   // Cᵢ of (up, side, ln v), FitNoise.h
    bool speedHeld = true;     // no stain size: the start speed is not changed
    bool usable = false;       // the drop has a trajectory (two points or more) to fit
};

// Where a fit started from: a previous fit's point, changes and misfit.
struct WarmStart {
    osg::Vec3d position;              // m
    std::vector<osg::Vec3d> changes;  // per drop, θᵢ
    double residualScale = 0.0;       // F / (2N - 3) of that fit
};

// What a fit's result depended on: the drops as fitted (their length limits
// within the windows of every trace), the noise, the iteration limit, the
// start point when a cold run started from it, and the fit it started from.
// Fitting again from the same start with all of it the same gives the same
// result bit for bit.
struct FitBasis {
    std::vector<FitDrop> drops;
    std::vector<LengthLimitWindow> lengthLimits; // per drop: the limits that keep every trace of the fit
    FitNoise noise;
    int maxIterations = 0;
    bool startUsed = false;   // a cold run started from `start`
    osg::Vec3d start;         // m
    bool warm = false;        // the fit started from `warmStart`
    WarmStart warmStart;
};

// The fit's answer. Without a fit (`fitted` false) only `usableDrops` and
// `residuals` (all -1) say anything; no field is ever a NaN.
struct OriginFitResult {
    bool fitted = false;
    int usableDrops = 0;          // drops with a trajectory
    int dropsUsed = 0;            // drops that took part in the fit
    osg::Vec3d position;          // m, the fitted origin
    Matrix3 covariance;           // m², Σ_X
    double semiAxes[3] = {0.0, 0.0, 0.0}; // m, 90 % ellipsoid, along `axes`, ascending
    osg::Vec3d axes[3];           // unit, right-handed
    double axisHalfWidths[3] = {0.0, 0.0, 0.0}; // m, ±1.645 √Σ_kk along x, y, z
    std::vector<int> downWeighted; // indices of the drops whose residual lies above 2.5
    int iterations = 0;           // Levenberg-Marquardt steps tried
    bool converged = false;       // false when the iteration limit ended the fit (the best point is kept)
    double residualScale = 0.0;   // F / (2N - 3) at the fit
    double cost = 0.0;            // F at σ₀ = 0.5 cm
    std::vector<double> residuals; // per drop: √(its term of F), -1 for drops not used
    std::vector<osg::Vec3d> changes; // per drop: θᵢ at the fit (zero for drops not used)
    FitBasis basis;               // what the fit depended on (filled for a fit only)
    bool kept = false;            // the previous fit, kept as it was: nothing it depended on had changed
};

// What fitOrigin does with a previous fit whose basis the call leaves the same.
enum class UnchangedFit {
    keep,      // returns it as it is (`kept` set)
    recompute, // fits again from the start that fit had: the same result, at the cost of a fit
};

// Fits the origin to `drops`, starting at `start` (the pair-intersection
// estimate; a point that is not finite starts at the point nearest to all
// straight start lines) with every θᵢ = 0 and the whole σ₀ schedule. With a
// `previous` fit of the same drops, starts from its point and changes and
// runs the last σ₀ only; when that does not settle as well as the previous fit
// did, the cold fit runs too and the better of the two is kept. Fewer than
// three usable drops, or drops whose flights pin no point (all parallel), give
// no fit. With a `pool`, the drops' traces of each step run side by side on
// it (each drop's own entries; the sums in drop order): the same result.
// When `previous` is a fit whose basis the call leaves the same (every drop,
// its length limit within the limits its traces allow, the noise, the
// iteration limit, and the start point if a cold run used it), fitting again
// from its start could not change it: `unchanged` says whether it is kept or
// computed again.
OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous = nullptr, int maxIterations = kMaxIterations,
                          WorkerPool* pool = nullptr, UnchangedFit unchanged = UnchangedFit::keep);

// Whether a fit with `basis` would come out the same for these inputs: every
// drop the same bit for bit but for a length limit its traces allow, the
// same noise and iteration limit, and the same start point if a cold run
// started from it. False for a basis of other drops (another count).
bool basisHolds(const FitBasis& basis, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                const FitNoise& noise, int maxIterations);

// The squared Mahalanobis distance of `point` from the fit under its
// covariance; infinity without a fit.
double mahalanobisSquared(const OriginFitResult& fit, const osg::Vec3d& point);

// Whether `point` lies in the fit's 90 % region.
bool insideRegion(const OriginFitResult& fit, const osg::Vec3d& point);

} // namespace originfit
