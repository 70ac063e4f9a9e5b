// The origin fit's solver, shared by the files of the fit and by nothing
// else: the scratch storage of a run, the per-drop terms and their costs, the
// Schur system, the damping schedule's stages, the runs from cold and warm
// starts. The public interface is OriginFit.h.
//
// Units: metres, m/s, radians.
#pragma once

#include "drop/FitFlight.h"
#include "origin/fit/OriginFit.h"
#include "origin/fit/SmallMatrix.h"
#include "parallel/WorkerPool.h"

#include <osg/Vec3d>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace originfit::solver {

constexpr double kToleranceSchedule[] = {0.05, 0.02, 0.01, 0.005}; // m, σ₀
constexpr double kFinalTolerance = 0.005;                          // m
constexpr double kChangeStep = 1e-3;     // forward-difference step of θ (radians, ln v)
constexpr double kCutOffMargin = 0.05;   // m traced beyond the nearest point for a changed start
constexpr double kTrialCutOffFactor = 1.5; // a trial's trace stops at 1.5 times the path to the last nearest point,
constexpr double kTrialCutOffMargin = 0.3; // or 0.3 m beyond it, whichever is longer
constexpr double kStartDamping = 1e-3;
constexpr double kMaxDamping = 1e10;
constexpr double kMinDamping = 1e-6;
constexpr double kDampingRise = 10.0; // after a step that did not lower F
constexpr double kDampingFall = 3.0;  // after one that did
constexpr double kStepTolerance = 1e-6;  // m of ΔX (and ΔL) below which the last stage has settled
// Decrease of F, relative to F or to the degrees of freedom 2N - G when F is
// smaller, below which the last stage has settled; the earlier stages, which
// the next one refines, settle at kCoarseSettle times more.
constexpr double kCostTolerance = 1e-5;
constexpr double kCoarseSettle = 100.0;
constexpr double kStillStep = 1e-2; // squared Mahalanobis length of the step below which the last stage has settled
constexpr double kWarmSettleFactor = 4.0; // misfit per degree of freedom above which a warm fit is checked against a cold one
constexpr double kMinLaunchPriorSpread = 1e-3; // σ_Λ of a launch-speed range that is (nearly) one speed

using Vec3 = Vec<3>;
using Vec4 = Vec<4>;
using Mat33 = Mat<3, 3>;
using Mat34 = Mat<3, 4>;
using Mat43 = Mat<4, 3>;
using Mat44 = Mat<4, 4>;
constexpr int kLaunchRow = 3; // the row of the launch-speed residual, and the index of L among the globals

// Whether every coordinate of `p` is finite.
inline bool isFinitePoint(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// What a run assumes of the common launch speed.
struct LaunchModel {
    bool tied = false;                      // some used drop is tied to L
    bool estimated = false;                 // L is an unknown of the run; else it is held where the state has it
    double priorCentre = 0.0;               // L₀, ln m/s
    double priorSigma = kLaunchPriorSpread; // σ_Λ
    double scatter = kDefaultLaunchScatter; // σ_L
};

// What one drop contributes at the current point: its nearest flight point,
// its residual and, once linearised, the residual's change with θ.
struct DropTerm {
    ClosestOnFlight nearest;
    Vec4 residual;           // Pᵢ (X - cᵢ) / σ₀, then (ln sᵢ - L) / σ_L (0 for a drop not tied)
    Matrix3 projection;      // Pᵢ
    Mat43 residualByChange;  // ∂ residual / ∂θ
    double term = 0.0;       // θᵀ C⁻¹ θ + |residual|²
    bool traced = false;
};

// One drop's block of the normal equations, kept for the back-substitution.
struct DropBlock {
    Mat33 inverseChangeBlock; // (w (AᵀA + Q) + damping)⁻¹
    Mat34 changeByGlobal;     // w Aᵀ B
    Vec3 changeGradient;      // w (Aᵀ r + Q θ)
};

// The fit's scratch storage: each drop writes only its own entries, so that
// drops can be worked on in any order.
struct Workspace {
    std::vector<Mat33> precision;     // Cᵢ⁻¹ (speed-held drops: the angle block, and 1 for δ)
    std::vector<DropTerm> terms;      // at the current point
    std::vector<DropTerm> trial;      // at a trial point
    std::vector<DropBlock> blocks;
    std::vector<int> used;            // indices of the usable drops
    std::vector<char> tied;           // per drop: tied to the common launch speed
    std::vector<double> shares;       // per drop: wᵢ, the weight of its term
    LaunchModel launch;
    RobustLoss loss;
    WorkerPool* pool = nullptr;       // shares the drops' traces; null: all on the calling thread
    LengthLimitWindow* limits = nullptr; // per drop, narrowed by each of its traces; null: not kept
};

// The length-limit window of drop `drop`, null when the run keeps none.
inline LengthLimitWindow* limitsOf(const Workspace& ws, int drop) { return ws.limits ? ws.limits + drop : nullptr; }

// Fewer drops than this are traced on the calling thread even with a pool:
// a step's traces on the vector lanes then take less than handing them out
// and waiting for the threads.
constexpr size_t kPooledDrops = 64;
// The drops of one item of the pool: their traces share the vector lanes.
constexpr size_t kDropsPerItem = 4;
// The drops traced together on the calling thread: enough to keep the
// lanes busy, few enough that the batch's traces stay a few tens of kB.
constexpr size_t kDropsPerBatch = 64;

// Calls work(first, last) for groups of the used drops, ws.used[first] to
// ws.used[last - 1]: groups of kDropsPerBatch one after another on the
// calling thread, or of kDropsPerItem side by side on the pool when there is
// one and kPooledDrops drops or more. Each call writes only its drops'
// entries.
template <class Work>
void forEachGroup(const Workspace& ws, Work&& work)
{
    const size_t count = ws.used.size();
    if (!ws.pool || count < kPooledDrops) {
        for (size_t first = 0; first < count; first += kDropsPerBatch)
            work(first, std::min(first + kDropsPerBatch, count));
        return;
    }
    const size_t groups = (count + kDropsPerItem - 1) / kDropsPerItem;
    ws.pool->forEach(groups, [&](size_t g, int) {
        const size_t first = g * kDropsPerItem;
        work(first, std::min(first + kDropsPerItem, count));
    });
}

// Whether the fit keeps the drop's speed as it is (δ = 0).
inline bool speedHeld(const FitDrop& drop) { return drop.speed == SpeedSource::held; }

// vᵀ q v.
inline double quadratic(const Mat33& q, const osg::Vec3d& v)
{
    const Vec3 x = toVec(v);
    return (transpose(x) * (q * x)).m[0][0];
}

// The state of one fit run.
struct FitState {
    osg::Vec3d x;
    double logLaunchSpeed = 0.0;      // L, ln m/s (held or estimated; unused without tied drops)
    std::vector<osg::Vec3d> changes;
    int iterations = 0;
    bool converged = true;            // false once a stage ran into the iteration limit
    double cost = 0.0;
};

// One fit from one start: its state and its scratch storage.
struct FitRun {
    FitState state;
    Workspace ws;
    bool ran = false;
};

// What every run of one fit shares: the drops, the noise, the thread pool
// and the drops' length-limit windows, which each trace narrows.
struct FitContext {
    const std::vector<FitDrop>& drops;
    const FitNoise& noise;
    WorkerPool* pool;
    LengthLimitWindow* limits;
    bool startUsed = false; // a cold run started from the start point
};

// The per-drop terms (FitDropTerms.cpp).

// Traces the drops index[0] to index[count - 1] at `changes` towards X and
// fills their entries of `terms` at X and L; with `cutAtTerms`, each trace
// stops well beyond the nearest point of the drop's current term.
void traceTermsOf(const std::vector<FitDrop>& drops, const Workspace& ws, const std::vector<osg::Vec3d>& changes,
                  const osg::Vec3d& x, double launch, double tolerance, bool cutAtTerms, std::vector<DropTerm>& terms,
                  const int* index, size_t count);
// traceTermsOf for the used drops ws.used[first] to ws.used[last - 1].
void traceTerms(const std::vector<FitDrop>& drops, const Workspace& ws, const std::vector<osg::Vec3d>& changes,
                const osg::Vec3d& x, double launch, double tolerance, bool cutAtTerms, std::vector<DropTerm>& terms,
                size_t first, size_t last);
// Linearises the current terms of the drops index[0] to index[count - 1] at `changes` and X.
void lineariseTermsOf(const std::vector<FitDrop>& drops, Workspace& ws, const std::vector<osg::Vec3d>& changes,
                      const osg::Vec3d& x, double tolerance, const int* index, size_t count);
// lineariseTermsOf for the used drops ws.used[first] to ws.used[last - 1].
void lineariseTerms(const std::vector<FitDrop>& drops, Workspace& ws, const std::vector<osg::Vec3d>& changes,
                    const osg::Vec3d& x, double tolerance, size_t first, size_t last);
// Rescales the residuals across the flights and their changes from one σ₀
// to the next without tracing again (the launch rows do not depend on σ₀).
void rescaleTerms(Workspace& ws, const std::vector<osg::Vec3d>& changes, double from, double to);
// The launch speed's prior term of F; 0 unless L is estimated.
double launchPriorCost(const LaunchModel& launch, double logLaunchSpeed);
// Σᵢ wᵢ ρ(termᵢ): F without the launch prior.
double dataCost(const Workspace& ws, const std::vector<DropTerm>& terms);
// F: the data's cost and the launch prior.
double totalCost(const Workspace& ws, const std::vector<DropTerm>& terms, double logLaunchSpeed);
// Whether every used drop's term was traced.
bool allTraced(const Workspace& ws, const std::vector<DropTerm>& terms);
// The number of global unknowns: X, and L where it is estimated.
int globalUnknowns(const Workspace& ws);
// 2N - G.
double degreesOfFreedom(const Workspace& ws);

// The Schur system (FitSchur.cpp).

// The Schur matrix of the globals (damped by `damping`, Marquardt's scaling)
// and the right-hand side of its step at σ₀ = `tolerance` (m); fills each
// drop's block. When L is not estimated its row and column are the
// identity's and its right-hand side 0, so that its step is 0.
void eliminateDrops(Workspace& ws, const std::vector<osg::Vec3d>& changes, double logLaunchSpeed, double tolerance,
                    double damping, Mat44& schur, Vec4& rhs);
// The undamped Schur matrix: the information of the fit about X and L.
Mat44 globalInformation(Workspace& ws, const FitState& state, double tolerance);

// The stages of the damping schedule (FitStages.cpp).

// Traces every used drop at the state's point and changes, with their
// Jacobians; false when a drop cannot be traced.
bool traceAll(const std::vector<FitDrop>& drops, Workspace& ws, const FitState& state, double tolerance);
// Levenberg-Marquardt at one σ₀ from the state, whose terms are in
// `ws.terms`; stops when a step no longer moves or lowers the cost, or at the
// iteration limit (then `converged` is cleared). `last`: the schedule's last
// stage, which settles at the fine tolerances.
void runStage(const std::vector<FitDrop>& drops, Workspace& ws, FitState& state, double tolerance, int maxIterations,
              bool last);
// Runs the stages of `schedule` from the state; false when the drops cannot
// be traced at the start or the point comes out not finite.
bool runSchedule(const std::vector<FitDrop>& drops, Workspace& ws, FitState& state, const double* schedule,
                 int stages, int maxIterations);

// The scratch storage of a run (FitWorkspace.cpp).

// The launch model of the used drops under `noise`: L estimated when some
// used drop is tied to it, its prior from the noise's range or, without one,
// about the tied drops' start speeds.
LaunchModel launchModelOf(const std::vector<FitDrop>& drops, const std::vector<int>& used, const FitNoise& noise);
// The storage of a run over `drops`: the usable drops whose start can be
// traced and whose start covariance inverts are used.
Workspace workspaceFor(const std::vector<FitDrop>& drops, const FitNoise& noise, WorkerPool* pool,
                       LengthLimitWindow* limits = nullptr);

// The region (FitRegion.cpp).

// The region and the report of a finished run; false when the fit's
// information about X is singular (the flights pin no point).
bool describeFit(const std::vector<FitDrop>& drops, Workspace& ws, const FitState& state, const FitNoise& noise,
                 OriginFitResult& fit);

// The runs (FitRuns.cpp).

// No fit of `drops`, for `why`: every residual -1, every change zero, the
// usable drops counted.
OriginFitResult noFit(const std::vector<FitDrop>& drops, FitTermination why);

// The last σ₀ only, from a previous fit's point, launch speed and changes;
// with `launch` estimated or held where `warm` has it.
FitRun warmRun(FitContext& context, const WarmStart& warm, int maxIterations, bool holdLaunch = false);
// The fit from `warm` (when not null) or cold from `start`: the warm fit is
// checked against a cold one when it does not settle (or with
// `checkWarmCold`), and the better of the two kept. Fills `basis` with what
// the result depends on. With `warmOnly`, a warm fit is the warm run alone,
// kept however it settles.
OriginFitResult fitFrom(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                        const WarmStart* warm, int maxIterations, WorkerPool* pool, FitBasis& basis,
                        bool checkWarmCold = false, bool warmOnly = false);

// The warm-start basis (FitBasis.cpp).

// Whether `fit` is a fit whose basis the inputs leave the same.
bool unchangedBy(const OriginFitResult* fit, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                 const FitNoise& noise, int maxIterations);
// `same`, a fit whose basis the inputs leave the same, kept or fitted again from its start.
OriginFitResult unchangedFit(const OriginFitResult& same, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                             const FitNoise& noise, int maxIterations, WorkerPool* pool, UnchangedFit unchanged);
// Whether a longer length limit now lets some drop fly on where a trace of
// `fit` ended at the drop's old limit: that fit's point was found on flights
// cut short, and a warm start from it may keep what the cut made of it.
bool limitsOpenedCutTraces(const OriginFitResult& fit, const std::vector<FitDrop>& drops);
// A warm start from `fit`: its point, launch speed, changes and misfit.
WarmStart warmStartOf(const OriginFitResult& fit);

} // namespace originfit::solver
