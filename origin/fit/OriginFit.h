// The fitted region of origin: a maximum-likelihood fit of the source point to
// the stains' measurements, beside the pair-intersection estimate.
//
// Unknowns: the origin X, per drop a small change θᵢ = (up, side, δᵢ) of its
// back-traced start direction (along the two change axes of FitNoise.h,
// radians) and of its log start speed (δᵢ = Δ ln v), and, where some drop's
// speed was measured by nothing, the log L of one launch speed common to the
// drops at the source. Cost:
//   F = Σᵢ wᵢ ρ(θᵢᵀ Cᵢ⁻¹ θᵢ + |Pᵢ (X - cᵢ)|² / σ₀² + [tied] (ln sᵢ - L)² / σ_L²)
//       + (L - L₀)² / σ_Λ²
// with cᵢ the point of the drop's flight traced from its changed start that is
// nearest to X, Pᵢ = I - t tᵀ for the flight's unit direction t there, sᵢ its
// speed there (the drop's speed at the source), σ₀ a model tolerance stepped
// down through 5, 2, 1 and 0.5 cm, and ρ the robust loss of RobustLoss.h on
// each drop's term, wᵢ its share (1 but in a mixture of origins). How δᵢ
// enters depends on what measured the drop's speed (SpeedSource): its stain
// size (NFIX) or the file (NFI) give it a prior in Cᵢ; a drop whose speed
// nothing measured (DXF) gets a wide prior and is tied to the common launch
// speed, whose prior N(L₀, σ_Λ²) covers the range of FitNoise.
// Levenberg-Marquardt with each drop's 3 × 3 block eliminated
// (Schur complement onto X and L).
//
// The 90 % region: Σ_X = [S⁻¹]_XX max(1, F / (2N - G)) + s² I, S the Schur
// matrix at the fit (over X, and L where it is fitted, so that the region
// carries the uncertainty of the launch speed), G the number of global
// unknowns (3, or 4 with L), N the drops used, s the systematic floor; the
// ellipsoid of squared Mahalanobis distance ≤ 6.25.
//
// Units: metres, m/s, radians.
#pragma once

#include "drop/FitFlight.h"
#include "origin/fit/FitNoise.h"
#include "origin/fit/Matrix3.h"
#include "origin/fit/RobustLoss.h"

#include <osg/Vec3d>

#include <string>
#include <vector>

class WorkerPool;

namespace originfit {

constexpr double kRegionMahalanobisSquared = 6.25; // χ² with 3 degrees of freedom at 90 %
constexpr double kAxisQuantile = 1.645;            // normal quantile at 95 %: ±1.645 σ holds 90 %
constexpr int kMinFitDrops = 3;
constexpr int kMaxIterations = 100;                // Levenberg-Marquardt steps of one run from one start

// The name of a speed source in reports: "measured", "file", "fitted", "held".
const char* speedSourceName(SpeedSource source);

// One drop as the fit takes it.
struct FitDrop {
    FlightStart flight;        // the drop's own start values and physics
    Matrix3 startCovariance;   // Cᵢ of (up, side, δ), FitNoise.h
    SpeedSource speed = SpeedSource::held;
    bool usable = false;       // the drop has a trajectory (two points or more) to fit
    double share = 1.0;        // the weight of its term in F, in (0, 1]: below 1 only where a
                               // mixture of origins shares the drop between them (OriginMixture.h)
};

// Why a fit ended.
enum class FitTermination {
    converged,      // the last stage settled: a step no longer moved the point or lowered the cost
    iterationLimit, // a stage ran into the iteration limit: the best point so far is kept
    tooFewDrops,    // fewer than kMinFitDrops drops could be traced: no fit
    noSolution,     // the flights pin no point (parallel, or not traceable at the start): no fit
    invalidOptions, // the FitOptions cannot run a fit (FitOptions::problem says why): no fit
};

// "converged", "iteration limit", "too few drops", "no solution", "invalid options".
const char* terminationName(FitTermination termination);

// Where a fit started from: a previous fit's point, launch speed, changes and misfit.
struct WarmStart {
    osg::Vec3d position;              // m
    double logLaunchSpeed = 0.0;      // L of that fit (ln m/s); 0 without one
    std::vector<osg::Vec3d> changes;  // per drop, θᵢ
    double residualScale = 0.0;       // F / (2N - G) of that fit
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
    bool warmCheckedCold = false; // the warm fit was checked against a cold one whatever it settled to
    bool warmOnly = false;        // the warm fit was kept however it settled (refitFrom)
};

// The common launch speed of a fit whose drops are tied to it.
struct LaunchSpeedFit {
    bool fitted = false;        // some drop was tied to it
    double speed = 0.0;         // m/s, e^L at the fit
    double logSigma = 0.0;      // σ of L at the fit (scaled like Σ_X)
    double low = 0.0;           // m/s, e^(L - 1.645 σ): the 90 % interval
    double high = 0.0;          // m/s, e^(L + 1.645 σ)
    double priorCentre = 0.0;   // m/s, e^L₀
    double priorLogSigma = 0.0; // σ_Λ
};

// How many used drops each speed source gave.
struct SpeedSourceCounts {
    int measured = 0;
    int fromFile = 0;
    int sharedLaunch = 0;
    int held = 0;
};

// The fit's answer. Without a fit (`fitted` false) only `usableDrops`,
// `termination` and `residuals` (all -1) say anything; no field is ever a NaN.
struct OriginFitResult {
    bool fitted = false;
    FitTermination termination = FitTermination::tooFewDrops;
    int usableDrops = 0;          // drops with a trajectory
    int dropsUsed = 0;            // drops that took part in the fit
    osg::Vec3d position;          // m, the fitted origin
    Matrix3 covariance;           // m², Σ_X
    double semiAxes[3] = {0.0, 0.0, 0.0}; // m, 90 % ellipsoid, along `axes`, ascending
    osg::Vec3d axes[3];           // unit, right-handed
    double axisHalfWidths[3] = {0.0, 0.0, 0.0}; // m, ±1.645 √Σ_kk along x, y, z
    std::vector<int> downWeighted; // indices of the drops whose residual lies above the Huber threshold
    int iterations = 0;           // Levenberg-Marquardt steps tried by the run kept
    bool converged = false;       // termination == converged
    double residualScale = 0.0;   // F / (2N - G) at the fit
    double cost = 0.0;            // F at σ₀ = 0.5 cm
    int globalUnknowns = 3;       // G: the origin, and the launch speed where it is fitted
    SpeedSourceCounts speedSources; // of the drops used
    LaunchSpeedFit launch;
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

// How a fit runs. Every default is the plug-in's.
struct FitOptions {
    // Levenberg-Marquardt steps of one run from one start; at least 1. A run
    // that reaches it keeps its best point and ends with iterationLimit.
    int maxIterations = kMaxIterations;
    // What fitOrigin does with a previous fit whose basis the call leaves the
    // same: keeps it (`kept` set), or fits again from the start it had (the
    // same bits, at the cost of a fit).
    UnchangedFit unchanged = UnchangedFit::keep;
    // Shares each step's traces of the drops out over its threads; null
    // traces them on the calling thread. The result is the same either way.
    WorkerPool* pool = nullptr;

    // Null when these options can run a fit, else why not.
    const char* problem() const;
};

// fitOrigin below with `options`; with options that cannot run a fit, no fit
// (termination invalidOptions, every residual -1).
OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous, const FitOptions& options);

// Fits the origin to `drops`. Cold: runs the whole σ₀ schedule from every
// start candidate (`start`, the pair-intersection estimate, when it is
// finite; the point nearest to all straight start lines; the median of their
// pairwise approaches) with every θᵢ = 0 and L at its prior centre, and keeps
// the run of the lowest cost. With a `previous` fit of the same drops, starts
// from its point, launch speed and changes and runs the last σ₀ only; when
// that does not settle as well as the previous fit did, the cold fit runs too
// and the better of the two is kept. Fewer than three usable drops, or drops
// whose flights pin no point (all parallel), give no fit. With a `pool`, the
// drops' traces of each step run side by side on it (each drop's own entries;
// the sums in drop order): the same result. When `previous` is a fit whose
// basis the call leaves the same (every drop, its length limit within the
// limits its traces allow, the noise, the iteration limit, and the start
// point if a cold run used it), fitting again from its start could not
// change it: `unchanged` says whether it is kept or computed again.
OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous = nullptr, int maxIterations = kMaxIterations,
                          WorkerPool* pool = nullptr, UnchangedFit unchanged = UnchangedFit::keep);

// The fit from `warm` alone: the last σ₀ stage from its point, launch speed
// and changes, kept however it settles (never checked against a cold fit nor
// probed beside its launch speed), so that it costs one warm run where the
// caller knows its start to be near.
// No fit (`noSolution`) when `warm` has no change per drop or no finite point.
OriginFitResult refitFrom(const std::vector<FitDrop>& drops, const WarmStart& warm, const FitNoise& noise,
                          int maxIterations = kMaxIterations, WorkerPool* pool = nullptr);

// Whether a fit with `basis` would come out the same for these inputs: every
// drop the same bit for bit but for a length limit its traces allow, the
// same noise and iteration limit, and the same start point if a cold run
// started from it. False for a basis of other drops (another count).
bool basisHolds(const FitBasis& basis, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                const FitNoise& noise, int maxIterations);

// One point of a speed profile: the fit with the common launch speed held.
struct SpeedProfilePoint {
    double launchSpeed = 0.0;     // m/s, held
    bool fitted = false;
    osg::Vec3d position;          // m
    double cost = 0.0;            // F without the launch speed's prior, at σ₀ = 0.5 cm
    double largestSemiAxis = 0.0; // m, of its 90 % region at that speed
    FitTermination termination = FitTermination::noSolution;
};

// The launch speeds (m/s) of a speed profile: `count` of them, spaced evenly
// in the logarithm from `low` to `high`.
std::vector<double> profileSpeeds(double low = 1.5, double high = 15.0, int count = 12);

// How the fitted origin depends on the common launch speed: for each of
// `speeds` (m/s, any order), the fit with L held there, each warm-started
// from the profile point of the next speed nearer the fit's own (the first
// from the fit). Empty when `fit` has no fitted launch speed (no drop tied to
// it) or was not made from these drops. With a `pool`, as fitOrigin: the same
// result.
std::vector<SpeedProfilePoint> speedProfile(const std::vector<FitDrop>& drops, const OriginFitResult& fit,
                                            const FitNoise& noise, const std::vector<double>& speeds,
                                            WorkerPool* pool = nullptr);

// How well each drop's flight can pass through a held origin: per drop, its
// term of F (θᵢᵀ Cᵢ⁻¹ θᵢ + |Pᵢ (X - cᵢ)|² / σ₀² + [tied] (ln sᵢ - L)² / σ_L²,
// the square of its normalised residual, at σ₀ = 0.5 cm) with X and L held
// at `position` and `logLaunchSpeed` (ln m/s) and θᵢ fitted by a few
// Gauss-Newton steps from `startChanges` where it gives a drop a non-zero
// θ, else from zero (a tied drop's δ from where its stain speed is e^L); a
// drop whose term after two steps is still far beyond the rejection
// residual (4 r²) steps no further. The θᵢ that gave each term come with it. The robust loss is left out: each drop's
// term is minimised alone. Term -1 (θ zero) for a drop not usable or whose
// flight cannot be traced, and for every drop when the point or L is not
// finite. With a `pool`, the drops' traces run side by side on it: the same
// result.
struct HeldOriginTerms {
    std::vector<double> terms;
    std::vector<osg::Vec3d> changes;
};
HeldOriginTerms termsAtOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& position, double logLaunchSpeed,
                              const FitNoise& noise, WorkerPool* pool = nullptr,
                              const std::vector<osg::Vec3d>* startChanges = nullptr);

// The squared Mahalanobis distance of `point` from the fit under its
// covariance; infinity without a fit.
double mahalanobisSquared(const OriginFitResult& fit, const osg::Vec3d& point);

// Whether `point` lies in the fit's 90 % region.
bool insideRegion(const OriginFitResult& fit, const osg::Vec3d& point);

} // namespace originfit
