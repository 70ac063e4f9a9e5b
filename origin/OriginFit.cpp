#include "origin/OriginFit.h"

#include "origin/FitFlightLanes.h"
#include "origin/FitStartPoints.h"
#include "origin/SmallMatrix.h"
#include "origin/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace originfit {

const char* speedSourceName(SpeedSource source)
{
    switch (source) {
    case SpeedSource::measured: return "measured";
    case SpeedSource::fromFile: return "file";
    case SpeedSource::sharedLaunch: return "fitted";
    case SpeedSource::held: return "held";
    }
    return "held";
}

const char* terminationName(FitTermination termination)
{
    switch (termination) {
    case FitTermination::converged: return "converged";
    case FitTermination::iterationLimit: return "iteration limit";
    case FitTermination::tooFewDrops: return "too few drops";
    case FitTermination::noSolution: return "no solution";
    }
    return "no solution";
}

namespace {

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

bool isFinitePoint(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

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

LengthLimitWindow* limitsOf(const Workspace& ws, int drop) { return ws.limits ? ws.limits + drop : nullptr; }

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

bool speedHeld(const FitDrop& drop) { return drop.speed == SpeedSource::held; }

// The start of drop `drop`'s flight changed by θ = (up, side, δ).
FlightStart changedStart(const FitDrop& drop, const osg::Vec3d& change)
{
    FlightStart start = drop.flight;
    const double speed = start.velocity.length();
    osg::Vec3d d = start.velocity / speed;
    osg::Vec3d up;
    osg::Vec3d side;
    directionChangeAxes(d, up, side);
    const osg::Vec3d turn = up * change.x() + side * change.y();
    const double angle = turn.length();
    if (angle > 0.0) d = d * std::cos(angle) + turn * (std::sin(angle) / angle);
    start.velocity = d * (speed * std::exp(speedHeld(drop) ? 0.0 : change.z()));
    return start;
}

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

double quadratic(const Mat33& q, const osg::Vec3d& v)
{
    const Vec3 x = toVec(v);
    return (transpose(x) * (q * x)).m[0][0];
}

// The trace of the drop at its change towards X. With `nearBefore`, the
// path length (m) of its nearest point at the point before, the trace stops
// well beyond it (and goes on when still approaching there: traceBatch).
// `limits` (may be null) is narrowed to the length limits that keep the traces.
FlightTrace termTrace(const FitDrop& drop, const osg::Vec3d& change, const osg::Vec3d& x, LengthLimitWindow* limits,
                      double nearBefore = std::numeric_limits<double>::infinity())
{
    FlightTrace trace;
    trace.start = changedStart(drop, change);
    trace.target = x;
    trace.maxPathLength = std::max(nearBefore * kTrialCutOffFactor, nearBefore + kTrialCutOffMargin);
    trace.limits = limits;
    return trace;
}

// The residual of a tied drop's speed at its nearest point against L; 0 for
// a drop not tied.
double launchResidual(const Workspace& ws, int drop, const ClosestOnFlight& nearest, double launch)
{
    if (!ws.tied[static_cast<size_t>(drop)]) return 0.0;
    return (std::log(nearest.speed) - launch) / ws.launch.scatter;
}

// Fills the drop's residual and term at X and L from its trace's nearest point.
void fillTerm(const Workspace& ws, int drop, const osg::Vec3d& change, const osg::Vec3d& x, double launch,
              double tolerance, const ClosestOnFlight& nearest, DropTerm& term)
{
    term.nearest = nearest;
    const osg::Vec3d& t = term.nearest.tangent;
    term.projection = Matrix3::identity() - Matrix3::outer(t, t);
    const osg::Vec3d across = term.projection * (x - term.nearest.point) / tolerance;
    for (int k = 0; k < 3; ++k) term.residual.m[k][0] = across[k];
    term.residual.m[kLaunchRow][0] = launchResidual(ws, drop, nearest, launch);
    term.term = quadratic(ws.precision[static_cast<size_t>(drop)], change) + squaredNorm(term.residual);
    term.traced = term.nearest.valid && std::isfinite(term.term);
}

// The free components of a drop's θ: the two angles, and δ unless its speed is held.
int freeChanges(const FitDrop& drop) { return speedHeld(drop) ? 2 : 3; }

// Appends the traces of the drop's forward differences: its start with each
// free component of θ stepped, cut off a little beyond the nearest point of
// its term; `limits` as for termTrace.
void appendSteppedTraces(const FitDrop& drop, const osg::Vec3d& change, const osg::Vec3d& x, const DropTerm& term,
                         LengthLimitWindow* limits, std::vector<FlightTrace>& traces)
{
    for (int k = 0; k < freeChanges(drop); ++k) {
        osg::Vec3d stepped = change;
        stepped[k] += kChangeStep;
        FlightTrace trace;
        trace.start = changedStart(drop, stepped);
        trace.target = x;
        trace.maxPathLength = term.nearest.pathLength + kCutOffMargin;
        trace.limits = limits;
        traces.push_back(trace);
    }
}

// The forward-difference change of the residual with each free component of
// θ from the drop's stepped traces (appendSteppedTraces), with the
// projection at the unchanged start.
void fillLinearisation(const Workspace& ws, const FitDrop& drop, int index, const FlightTrace* stepped,
                       double tolerance, DropTerm& term)
{
    term.residualByChange = Mat43();
    const bool tied = ws.tied[static_cast<size_t>(index)];
    for (int k = 0; k < freeChanges(drop); ++k) {
        const ClosestOnFlight& moved = stepped[k].result;
        const osg::Vec3d column = term.projection * (term.nearest.point - moved.point) / (kChangeStep * tolerance);
        for (int r = 0; r < 3; ++r) term.residualByChange.m[r][k] = column[r];
        if (tied)
            term.residualByChange.m[kLaunchRow][k] =
                (std::log(moved.speed) - std::log(term.nearest.speed)) / (kChangeStep * ws.launch.scatter);
    }
}

// ∂ residual / ∂(X, L) of a drop's term: Pᵢ / σ₀ across the flight; for a
// tied drop the launch row, whose speed moves along the flight as X moves
// along its tangent.
Mat44 globalJacobian(const Workspace& ws, int drop, const DropTerm& term, double tolerance)
{
    Mat44 b;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) b.m[r][c] = term.projection.m[r][c] / tolerance;
    if (!ws.tied[static_cast<size_t>(drop)]) return b;
    const double scatter = ws.launch.scatter;
    const osg::Vec3d& t = term.nearest.tangent;
    for (int c = 0; c < 3; ++c) b.m[kLaunchRow][c] = term.nearest.logSpeedSlope * t[c] / scatter;
    b.m[kLaunchRow][kLaunchRow] = -1.0 / scatter;
    return b;
}

// The traces of one group of drops, kept from step to step on each thread.
struct TraceScratch {
    std::vector<FlightTrace> traces;
    std::vector<FlightTrace> retries;
    std::vector<size_t> retried; // the index in `traces` of each retry
};

TraceScratch& traceScratch()
{
    thread_local TraceScratch scratch;
    return scratch;
}

// Traces the batch, then traces again without the cut-off those whose trace
// stopped at it while the flight may still come nearer.
void traceBatch(TraceScratch& scratch)
{
    std::vector<FlightTrace>& traces = scratch.traces;
    closestPointsOnFlights(traces.data(), traces.size());
    scratch.retries.clear();
    scratch.retried.clear();
    for (size_t t = 0; t < traces.size(); ++t) {
        if (!traces[t].result.cutShort) continue;
        scratch.retries.push_back(traces[t]);
        scratch.retries.back().maxPathLength = std::numeric_limits<double>::infinity();
        scratch.retried.push_back(t);
    }
    if (scratch.retries.empty()) return;
    closestPointsOnFlights(scratch.retries.data(), scratch.retries.size());
    for (size_t r = 0; r < scratch.retries.size(); ++r) traces[scratch.retried[r]].result = scratch.retries[r].result;
}

// Traces the used drops ws.used[first] to ws.used[last - 1] at `changes`
// towards X and fills their entries of `terms` at X and L; with
// `cutAtTerms`, each trace stops well beyond the nearest point of the drop's
// current term.
// Traces the drops index[0] to index[count - 1] at `changes` towards X and
// fills their entries of `terms` at X and L; with `cutAtTerms`, each trace
// stops well beyond the nearest point of the drop's current term.
void traceTermsOf(const std::vector<FitDrop>& drops, const Workspace& ws, const std::vector<osg::Vec3d>& changes,
                  const osg::Vec3d& x, double launch, double tolerance, bool cutAtTerms, std::vector<DropTerm>& terms,
                  const int* index, size_t count)
{
    TraceScratch& scratch = traceScratch();
    scratch.traces.clear();
    for (size_t u = 0; u < count; ++u) {
        const int i = index[u];
        const double nearBefore =
            cutAtTerms ? ws.terms[i].nearest.pathLength : std::numeric_limits<double>::infinity();
        scratch.traces.push_back(termTrace(drops[i], changes[i], x, limitsOf(ws, i), nearBefore));
    }
    traceBatch(scratch);
    for (size_t u = 0; u < count; ++u) {
        const int i = index[u];
        fillTerm(ws, i, changes[i], x, launch, tolerance, scratch.traces[u].result, terms[i]);
    }
}

// traceTermsOf for the used drops ws.used[first] to ws.used[last - 1].
void traceTerms(const std::vector<FitDrop>& drops, const Workspace& ws, const std::vector<osg::Vec3d>& changes,
                const osg::Vec3d& x, double launch, double tolerance, bool cutAtTerms, std::vector<DropTerm>& terms,
                size_t first, size_t last)
{
    traceTermsOf(drops, ws, changes, x, launch, tolerance, cutAtTerms, terms, ws.used.data() + first, last - first);
}

// Linearises the current terms of the drops index[0] to index[count - 1] at `changes` and X.
void lineariseTermsOf(const std::vector<FitDrop>& drops, Workspace& ws, const std::vector<osg::Vec3d>& changes,
                      const osg::Vec3d& x, double tolerance, const int* index, size_t count)
{
    TraceScratch& scratch = traceScratch();
    scratch.traces.clear();
    for (size_t u = 0; u < count; ++u) {
        const int i = index[u];
        appendSteppedTraces(drops[i], changes[i], x, ws.terms[i], limitsOf(ws, i), scratch.traces);
    }
    traceBatch(scratch);
    const FlightTrace* stepped = scratch.traces.data();
    for (size_t u = 0; u < count; ++u) {
        const int i = index[u];
        fillLinearisation(ws, drops[i], i, stepped, tolerance, ws.terms[i]);
        stepped += freeChanges(drops[i]);
    }
}

// lineariseTermsOf for the used drops ws.used[first] to ws.used[last - 1].
void lineariseTerms(const std::vector<FitDrop>& drops, Workspace& ws, const std::vector<osg::Vec3d>& changes,
                    const osg::Vec3d& x, double tolerance, size_t first, size_t last)
{
    lineariseTermsOf(drops, ws, changes, x, tolerance, ws.used.data() + first, last - first);
}

// Rescales the residuals across the flights and their changes from one σ₀
// to the next without tracing again (the launch rows do not depend on σ₀).
void rescaleTerms(Workspace& ws, const std::vector<osg::Vec3d>& changes, double from, double to)
{
    const double factor = from / to;
    for (int i : ws.used) {
        DropTerm& term = ws.terms[i];
        for (int r = 0; r < 3; ++r) {
            term.residual.m[r][0] *= factor;
            for (int c = 0; c < 3; ++c) term.residualByChange.m[r][c] *= factor;
        }
        term.term = quadratic(ws.precision[i], changes[i]) + squaredNorm(term.residual);
    }
}

// The launch speed's prior term of F; 0 unless L is estimated.
double launchPriorCost(const LaunchModel& launch, double logLaunchSpeed)
{
    if (!launch.estimated) return 0.0;
    const double z = (logLaunchSpeed - launch.priorCentre) / launch.priorSigma;
    return z * z;
}

// Σᵢ wᵢ ρ(termᵢ): F without the launch prior.
double dataCost(const Workspace& ws, const std::vector<DropTerm>& terms)
{
    double cost = 0.0;
    for (int i : ws.used) cost += ws.shares[i] * ws.loss.evaluate(terms[i].term).cost;
    return cost;
}

double totalCost(const Workspace& ws, const std::vector<DropTerm>& terms, double logLaunchSpeed)
{
    return dataCost(ws, terms) + launchPriorCost(ws.launch, logLaunchSpeed);
}

bool allTraced(const Workspace& ws, const std::vector<DropTerm>& terms)
{
    return std::all_of(ws.used.begin(), ws.used.end(), [&](int i) { return terms[i].traced; });
}

// The number of global unknowns: X, and L where it is estimated.
int globalUnknowns(const Workspace& ws) { return ws.launch.estimated ? 4 : 3; }

double degreesOfFreedom(const Workspace& ws)
{
    return static_cast<double>(2 * static_cast<int>(ws.used.size()) - globalUnknowns(ws));
}

// The Schur matrix of the globals (damped by `damping`, Marquardt's scaling)
// and the right-hand side of its step at σ₀ = `tolerance` (m); fills each
// drop's block. Undamped, the Schur matrix is the information of the fit
// about X and L (1/m², ...). When L is not estimated its row and column are
// the identity's and its right-hand side 0, so that its step is 0.
void eliminateDrops(Workspace& ws, const std::vector<osg::Vec3d>& changes, double logLaunchSpeed, double tolerance,
                    double damping, Mat44& schur, Vec4& rhs)
{
    Mat44 globalBlock;
    Vec4 globalGradient;
    Mat44 eliminated;
    Vec4 eliminatedGradient;
    for (int i : ws.used) {
        const DropTerm& term = ws.terms[i];
        const double w = ws.shares[i] * ws.loss.evaluate(term.term).weight;
        const Mat43& a = term.residualByChange;
        const Mat44 b = globalJacobian(ws, i, term, tolerance);
        globalBlock = globalBlock + transposeTimes(b, b) * w;
        globalGradient = globalGradient + transposeTimes(b, term.residual) * w;
        Mat33 changeBlock = (transposeTimes(a, a) + ws.precision[i]) * w;
        for (int k = 0; k < 3; ++k) changeBlock.m[k][k] *= 1.0 + damping;
        DropBlock& block = ws.blocks[i];
        if (!invertPositiveDefinite(changeBlock, block.inverseChangeBlock)) block.inverseChangeBlock = Mat33();
        block.changeByGlobal = transposeTimes(a, b) * w;
        block.changeGradient = (transposeTimes(a, term.residual) + ws.precision[i] * toVec(changes[i])) * w;
        const Mat43 coupling = transposeTimes(block.changeByGlobal, block.inverseChangeBlock);
        eliminated = eliminated + coupling * block.changeByGlobal;
        eliminatedGradient = eliminatedGradient + coupling * block.changeGradient;
    }
    if (ws.launch.estimated) {
        const double sigma = ws.launch.priorSigma;
        globalBlock.m[kLaunchRow][kLaunchRow] += 1.0 / (sigma * sigma);
        globalGradient.m[kLaunchRow][0] += (logLaunchSpeed - ws.launch.priorCentre) / (sigma * sigma);
    }
    schur = globalBlock;
    for (int k = 0; k < 4; ++k) schur.m[k][k] *= 1.0 + damping;
    schur = schur - eliminated;
    rhs = eliminatedGradient - globalGradient;
    if (!ws.launch.estimated) {
        for (int k = 0; k < 4; ++k) schur.m[kLaunchRow][k] = schur.m[k][kLaunchRow] = 0.0;
        schur.m[kLaunchRow][kLaunchRow] = 1.0;
        rhs.m[kLaunchRow][0] = 0.0;
    }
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

// Traces every used drop at the state's point and changes, with their
// Jacobians; false when a drop cannot be traced.
bool traceAll(const std::vector<FitDrop>& drops, Workspace& ws, const FitState& state, double tolerance)
{
    forEachGroup(ws, [&](size_t first, size_t last) {
        traceTerms(drops, ws, state.changes, state.x, state.logLaunchSpeed, tolerance, false, ws.terms, first, last);
        lineariseTerms(drops, ws, state.changes, state.x, tolerance, first, last);
    });
    return allTraced(ws, ws.terms);
}

// Levenberg-Marquardt at one σ₀ from the state, whose terms are in
// `ws.terms`; stops when a step no longer moves or lowers the cost, or at the
// iteration limit (then `converged` is cleared).
void runStage(const std::vector<FitDrop>& drops, Workspace& ws, FitState& state, double tolerance, int maxIterations,
              bool last)
{
    const double settle = last ? 1.0 : kCoarseSettle;
    const double dof = degreesOfFreedom(ws);
    double damping = kStartDamping;
    state.cost = totalCost(ws, ws.terms, state.logLaunchSpeed);
    std::vector<osg::Vec3d> trialChanges(state.changes.size());
    while (true) {
        if (state.iterations >= maxIterations) {
            state.converged = false;
            return;
        }
        ++state.iterations;
        Mat44 schur;
        Vec4 rhs;
        eliminateDrops(ws, state.changes, state.logLaunchSpeed, tolerance, damping, schur, rhs);
        Mat44 inverse;
        if (!invertPositiveDefinite(schur, inverse)) return;
        const Vec4 step = inverse * rhs;
        const osg::Vec3d stepX(step.m[0][0], step.m[1][0], step.m[2][0]);
        const double stepLaunch = step.m[kLaunchRow][0];
        const osg::Vec3d trialX = state.x + stepX;
        const double trialLaunch = state.logLaunchSpeed + stepLaunch;
        forEachGroup(ws, [&](size_t first, size_t last) {
            for (size_t u = first; u < last; ++u) {
                const int i = ws.used[u];
                const DropBlock& block = ws.blocks[i];
                osg::Vec3d changeStep =
                    toVec3d(block.inverseChangeBlock * (Vec3() - block.changeGradient - block.changeByGlobal * step));
                if (speedHeld(drops[i])) changeStep.z() = 0.0;
                trialChanges[i] = state.changes[i] + changeStep;
            }
            traceTerms(drops, ws, trialChanges, trialX, trialLaunch, tolerance, true, ws.trial, first, last);
        });
        const double trialCost = totalCost(ws, ws.trial, trialLaunch);
        const bool better = allTraced(ws, ws.trial) && std::isfinite(trialCost) && trialCost < state.cost;
        if (!better) {
            damping *= kDampingRise;
            if (damping > kMaxDamping) return;
            continue;
        }
        const double decrease = state.cost - trialCost;
        state.x = trialX;
        state.logLaunchSpeed = trialLaunch;
        forEachGroup(ws, [&](size_t first, size_t last) {
            for (size_t u = first; u < last; ++u) {
                const int i = ws.used[u];
                state.changes[i] = trialChanges[i];
                ws.terms[i] = ws.trial[i];
            }
            lineariseTerms(drops, ws, state.changes, state.x, tolerance, first, last);
        });
        state.cost = trialCost;
        damping = std::max(damping / kDampingFall, kMinDamping);
        // A step of a tenth of the point's standard deviation (or less) moves nothing that counts.
        const double stepSquared = (transpose(step) * (schur * step)).m[0][0];
        const bool tiny = stepX.length() < kStepTolerance * settle && std::fabs(stepLaunch) < kStepTolerance * settle;
        const bool still = tiny || stepSquared < kStillStep * settle;
        if (still || decrease < kCostTolerance * settle * std::max(trialCost, dof)) return;
    }
}

// Runs the stages of `schedule` from the state; false when the drops cannot
// be traced at the start.
bool runSchedule(const std::vector<FitDrop>& drops, Workspace& ws, FitState& state, const double* schedule,
                 int stages, int maxIterations)
{
    if (!traceAll(drops, ws, state, schedule[0])) return false;
    for (int s = 0; s < stages; ++s) {
        if (s > 0) rescaleTerms(ws, state.changes, schedule[s - 1], schedule[s]);
        runStage(drops, ws, state, schedule[s], maxIterations, s + 1 == stages);
        if (!state.converged) break;
    }
    const double last = schedule[stages - 1];
    if (last != kFinalTolerance) rescaleTerms(ws, state.changes, last, kFinalTolerance);
    state.cost = totalCost(ws, ws.terms, state.logLaunchSpeed);
    return isFinitePoint(state.x) && std::isfinite(state.logLaunchSpeed);
}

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
                       LengthLimitWindow* limits = nullptr)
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

// The undamped Schur matrix: the information of the fit about X and L.
Mat44 globalInformation(Workspace& ws, const FitState& state, double tolerance)
{
    Mat44 schur;
    Vec4 rhs;
    eliminateDrops(ws, state.changes, state.logLaunchSpeed, tolerance, 0.0, schur, rhs);
    return schur;
}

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

// The region and the report of a finished run; false when the fit's
// information about X is singular (the flights pin no point).
bool describeFit(const std::vector<FitDrop>& drops, Workspace& ws, const FitState& state, const FitNoise& noise,
                 OriginFitResult& fit)
{
    const Mat44 information = globalInformation(ws, state, kFinalTolerance);
    Mat44 inverse;
    if (!invertPositiveDefinite(information, inverse)) return false;
    fit.residualScale = state.cost / degreesOfFreedom(ws);
    const double scale = std::max(1.0, fit.residualScale);
    const double floor = noise.systematicFloor * noise.systematicFloor;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) fit.covariance.m[r][c] = inverse.m[r][c] * scale + (r == c ? floor : 0.0);
    if (!isFinite(fit.covariance)) return false;

    double values[3];
    symmetricEigen(fit.covariance, values, fit.axes);
    for (int k = 0; k < 3; ++k) {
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
        launch.low = std::exp(state.logLaunchSpeed - kAxisQuantile * launch.logSigma);
        launch.high = std::exp(state.logLaunchSpeed + kAxisQuantile * launch.logSigma);
        launch.priorCentre = std::exp(ws.launch.priorCentre);
        launch.priorLogSigma = ws.launch.priorSigma;
    }
    for (int i : ws.used) {
        const double term = ws.terms[i].term;
        fit.residuals[i] = std::sqrt(std::max(0.0, term));
        if (ws.loss.downWeights(term)) fit.downWeighted.push_back(i);
    }
    return true;
}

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

// The straight start lines of the used drops.
std::vector<const FlightStart*> usedStarts(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    std::vector<const FlightStart*> starts;
    starts.reserve(used.size());
    for (int i : used) starts.push_back(&drops[i].flight);
    return starts;
}

// The last σ₀ only, from a previous fit's point, launch speed and changes;
// with `launch` estimated or held where `warm` has it.
FitRun warmRun(FitContext& context, const WarmStart& warm, int maxIterations, bool holdLaunch = false)
{
    FitRun run;
    run.ws = workspaceFor(context.drops, context.noise, context.pool, context.limits);
    if (holdLaunch) run.ws.launch.estimated = false;
    run.state.x = warm.position;
    run.state.logLaunchSpeed = run.ws.launch.tied ? warm.logLaunchSpeed : run.ws.launch.priorCentre;
    run.state.changes = warm.changes;
    for (size_t i = 0; i < context.drops.size(); ++i)
        if (speedHeld(context.drops[i])) run.state.changes[i].z() = 0.0;
    run.ran = runSchedule(context.drops, run.ws, run.state, &kFinalTolerance, 1, maxIterations);
    return run;
}

// A cold start: X, L and the tied drops' δ, with L held (a scan speed) or estimated.
struct ColdStart {
    osg::Vec3d x;
    double logLaunchSpeed = 0.0;
    bool holdLaunch = false;
};

// The first σ₀ stage of a cold run from `start`, every other change 0: each
// tied drop's δ starts where its stain speed is the start's launch speed.
// `screenCost` is its cost there with the launch prior, whether L was held or
// not, so that the stages of different starts compare.
struct ScreenedRun {
    FitRun run;
    ColdStart start;
    double screenCost = std::numeric_limits<double>::infinity();
};

ScreenedRun firstStageFrom(FitContext& context, const ColdStart& start, int maxIterations)
{
    ScreenedRun screened;
    screened.start = start;
    FitRun& run = screened.run;
    run.ws = workspaceFor(context.drops, context.noise, context.pool, context.limits);
    run.state.x = start.x;
    run.state.logLaunchSpeed = start.logLaunchSpeed;
    run.state.changes.assign(context.drops.size(), osg::Vec3d());
    if (run.ws.launch.tied) {
        for (int i : run.ws.used)
            if (run.ws.tied[static_cast<size_t>(i)])
                run.state.changes[i].z() =
                    start.logLaunchSpeed - std::log(context.drops[i].flight.velocity.length());
    }
    run.ws.launch.estimated = run.ws.launch.tied && !start.holdLaunch;
    if (!traceAll(context.drops, run.ws, run.state, kToleranceSchedule[0])) return screened;
    runStage(context.drops, run.ws, run.state, kToleranceSchedule[0], maxIterations, false);
    run.ran = isFinitePoint(run.state.x) && std::isfinite(run.state.logLaunchSpeed);
    LaunchModel priced = run.ws.launch;
    priced.estimated = priced.tied;
    if (run.ran) screened.screenCost = dataCost(run.ws, run.ws.terms) + launchPriorCost(priced, run.state.logLaunchSpeed);
    return screened;
}

// The rest of a screened run's schedule, with L estimated where drops are tied.
FitRun finishSchedule(FitContext& context, FitRun run, int maxIterations)
{
    if (!run.ran) return run;
    Workspace& ws = run.ws;
    FitState& state = run.state;
    ws.launch.estimated = ws.launch.tied;
    constexpr int kStages = sizeof kToleranceSchedule / sizeof kToleranceSchedule[0];
    double reached = kToleranceSchedule[0]; // σ₀ of the terms
    for (int s = 1; s < kStages && state.converged; ++s) {
        rescaleTerms(ws, state.changes, reached, kToleranceSchedule[s]);
        reached = kToleranceSchedule[s];
        runStage(context.drops, ws, state, reached, maxIterations, s + 1 == kStages);
    }
    // A run stopped at an earlier σ₀ is priced at the last one, as the others are.
    if (reached != kFinalTolerance) rescaleTerms(ws, state.changes, reached, kFinalTolerance);
    state.cost = totalCost(ws, ws.terms, state.logLaunchSpeed);
    run.ran = isFinitePoint(state.x) && std::isfinite(state.logLaunchSpeed);
    return run;
}

// The whole schedule over every drop of `context` from a run screened on a
// sample of them: its point, common speeds and changes, the changes of the
// drops outside the sample as its start gave them.
FitRun wholeScheduleFrom(FitContext& context, const ScreenedRun& screened, int maxIterations)
{
    FitRun run;
    if (!screened.run.ran) return run;
    run.ws = workspaceFor(context.drops, context.noise, context.pool, context.limits);
    run.state.x = screened.run.state.x;
    run.state.logLaunchSpeed = screened.run.state.logLaunchSpeed;
    run.state.changes = screened.run.state.changes;
    std::vector<char> inSample(context.drops.size(), 0);
    for (int i : screened.run.ws.used) inSample[static_cast<size_t>(i)] = 1;
    for (int i : run.ws.used)
        if (run.ws.tied[static_cast<size_t>(i)] && !inSample[static_cast<size_t>(i)])
            run.state.changes[i].z() =
                screened.start.logLaunchSpeed - std::log(context.drops[i].flight.velocity.length());
    run.ran = runSchedule(context.drops, run.ws, run.state, kToleranceSchedule, 4, maxIterations);
    return run;
}

// Keeps in `best` the run with the lower cost.
void keepBetter(FitRun& best, FitRun other)
{
    if (other.ran && (!best.ran || other.state.cost < best.state.cost)) best = std::move(other);
}

constexpr double kLaunchProbeStep = 0.2; // in L: the held fits beside a cold fit's launch speed
constexpr int kLaunchProbeRounds = 3;

// Whether some used drop's term lies above the Huber threshold.
bool hasDownWeighted(const Workspace& ws)
{
    return std::any_of(ws.used.begin(), ws.used.end(), [&](int i) { return ws.loss.downWeights(ws.terms[i].term); });
}

// Where drops are tied to a common launch speed, the cost along it can hold
// valleys that a free fit does not cross (a drop given up in one of them and
// fitted in the next): the fit with L held a step below and above the fit's
// own, from the fit's point, and where one of them costs less (its launch
// prior counted), the free fit from there, kept when it costs less; repeated
// while it gains, a few times at most. With `whenDownWeighted`, only for a
// fit that gave some drop up (a warm refit, which must stay quick).
FitRun refineAlongLaunchSpeed(FitContext& context, FitRun best, int maxIterations, bool whenDownWeighted = false)
{
    if (!best.ran || !best.ws.launch.estimated) return best;
    if (whenDownWeighted && !hasDownWeighted(best.ws)) return best;
    for (int round = 0; round < kLaunchProbeRounds; ++round) {
        bool gained = false;
        for (double step : {-kLaunchProbeStep, kLaunchProbeStep}) {
            const WarmStart beside{best.state.x, best.state.logLaunchSpeed + step, best.state.changes, 0.0};
            FitRun held = warmRun(context, beside, maxIterations, true);
            if (!held.ran) continue;
            const double heldCost = held.state.cost + launchPriorCost(best.ws.launch, held.state.logLaunchSpeed);
            if (!(heldCost < best.state.cost)) continue;
            const WarmStart from{held.state.x, held.state.logLaunchSpeed, held.state.changes, 0.0};
            FitRun freed = warmRun(context, from, maxIterations);
            if (!freed.ran || !(freed.state.cost < best.state.cost)) continue;
            best = std::move(freed);
            gained = true;
            break;
        }
        if (!gained) break;
    }
    return best;
}

// The launch speeds (m/s) of the cold fit's coarse scan where drops are tied
// to a common launch speed: from 1.5 to 15 m/s, a factor of about 1.47 apart.
constexpr int kScanSpeeds = 7;

// The drops a cold fit screens its starts on: every one up to kScreenDrops,
// else a regular sample of that many (the others not usable).
constexpr size_t kScreenDrops = 400;

std::vector<FitDrop> screeningSample(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    std::vector<FitDrop> sample = drops;
    for (FitDrop& drop : sample) drop.usable = false;
    for (size_t k = 0; k < kScreenDrops; ++k) {
        const size_t u = k * used.size() / kScreenDrops;
        sample[static_cast<size_t>(used[u])].usable = true;
    }
    return sample;
}

// The cold fit. Its first σ₀ stage runs from every start candidate (the given
// start when it is finite, the point nearest to the straight start lines,
// the median of their pairwise approaches) and, where drops are tied to a
// common launch speed, from the best of those points with L held at each
// speed of a coarse scan; the two starts of the lowest costs there run the
// rest of the schedule (L estimated), each with its own iteration limit, and
// the one of the lower cost is kept. With more than kScreenDrops drops the
// first stages run on a sample of them, and the best start runs the whole
// schedule over every drop.
FitRun coldRun(FitContext& context, const std::vector<int>& used, const osg::Vec3d& start, int maxIterations)
{
    const bool sampled = used.size() > kScreenDrops;
    const std::vector<FitDrop> sample = sampled ? screeningSample(context.drops, used) : std::vector<FitDrop>();
    FitContext screening{sampled ? sample : context.drops, context.noise, context.pool, context.limits};
    const std::vector<const FlightStart*> starts = usedStarts(context.drops, used);
    std::vector<osg::Vec3d> points;
    if (isFinitePoint(start)) {
        points.push_back(start);
        context.startUsed = true;
    }
    points.push_back(nearestToStartLines(starts));
    points.push_back(medianOfLineApproaches(starts));
    const LaunchModel launch = launchModelOf(context.drops, used, context.noise);

    std::vector<ScreenedRun> screened;
    for (size_t k = 0; k < points.size(); ++k) {
        const auto same = [&](const osg::Vec3d& p) { return p == points[k]; };
        if (std::any_of(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(k), same)) continue;
        screened.push_back(firstStageFrom(screening, ColdStart{points[k], launch.priorCentre, false}, maxIterations));
    }
    const auto lower = [](const ScreenedRun& a, const ScreenedRun& b) { return a.screenCost < b.screenCost; };
    if (launch.tied && !screened.empty()) {
        const osg::Vec3d from = std::min_element(screened.begin(), screened.end(), lower)->run.state.x;
        for (double speed : profileSpeeds(1.5, 15.0, kScanSpeeds))
            screened.push_back(firstStageFrom(screening, ColdStart{from, std::log(speed), true}, maxIterations));
    }
    std::stable_sort(screened.begin(), screened.end(), lower);
    FitRun best;
    // On a sample, the best start alone runs over every drop: the sample's many drops have told the
    // starts apart, and a run over tens of thousands of drops is what a cold fit costs.
    const size_t finishing = sampled ? 1 : 2;
    for (size_t k = 0; k < std::min(finishing, screened.size()); ++k) {
        if (sampled)
            keepBetter(best, wholeScheduleFrom(context, screened[k], maxIterations));
        else
            keepBetter(best, finishSchedule(context, std::move(screened[k].run), maxIterations));
    }
    return refineAlongLaunchSpeed(context, std::move(best), maxIterations);
}

// The fit from `warm` (when not null) or cold from `start`: the warm fit is
// checked against a cold one when it does not settle (or with
// `checkWarmCold`), and the better of the two kept. Fills `basis` with what
// the result depends on.
// With `warmOnly`, a warm fit is the warm run alone, kept however it settles.
OriginFitResult fitFrom(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                        const WarmStart* warm, int maxIterations, WorkerPool* pool, FitBasis& basis,
                        bool checkWarmCold = false, bool warmOnly = false)
{
    OriginFitResult fit;
    fit.residuals.assign(drops.size(), -1.0);
    fit.changes.assign(drops.size(), osg::Vec3d());
    fit.usableDrops = static_cast<int>(std::count_if(drops.begin(), drops.end(), [](const FitDrop& d) { return d.usable; }));

    basis.lengthLimits.assign(drops.size(), LengthLimitWindow());
    FitContext context{drops, noise, pool, basis.lengthLimits.data()};
    const Workspace counted = workspaceFor(drops, noise, nullptr);
    fit.termination = FitTermination::tooFewDrops;
    if (static_cast<int>(counted.used.size()) < kMinFitDrops) return fit;
    fit.termination = FitTermination::noSolution;

    FitRun run;
    if (warm) {
        run = warmRun(context, *warm, maxIterations);
        if (!warmOnly) run = refineAlongLaunchSpeed(context, std::move(run), maxIterations, true);
        // A warm fit settles when its misfit per degree of freedom is what
        // the noise allows; one from a fit that was itself off (a length
        // limit that cut the flights short, say) is checked against a cold
        // fit.
        const double settled = kWarmSettleFactor;
        const double scale = run.state.cost / degreesOfFreedom(run.ws);
        if (!warmOnly && (checkWarmCold || !run.ran || !run.state.converged || !(scale <= settled)))
            keepBetter(run, coldRun(context, counted.used, start, maxIterations));
    } else {
        run = coldRun(context, counted.used, start, maxIterations);
    }
    basis.drops = drops;
    basis.noise = noise;
    basis.maxIterations = maxIterations;
    basis.startUsed = context.startUsed;
    basis.start = start;
    basis.warm = warm != nullptr;
    if (warm) basis.warmStart = *warm;
    basis.warmCheckedCold = checkWarmCold;
    basis.warmOnly = warmOnly;
    if (!run.ran) return fit;
    OriginFitResult described = fit;
    if (!describeFit(drops, run.ws, run.state, noise, described)) return fit;
    return described;
}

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

} // namespace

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

namespace {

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

double logLaunchSpeedOf(const OriginFitResult& fit) { return fit.launch.fitted ? std::log(fit.launch.speed) : 0.0; }

WarmStart warmStartOf(const OriginFitResult& fit)
{
    return WarmStart{fit.position, logLaunchSpeedOf(fit), fit.changes, fit.residualScale};
}

} // namespace

OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous, int maxIterations, WorkerPool* pool, UnchangedFit unchanged)
{
    if (unchangedBy(previous, drops, start, noise, maxIterations))
        return unchangedFit(*previous, drops, start, noise, maxIterations, pool, unchanged);
    const bool warm = previous && previous->fitted && previous->changes.size() == drops.size() &&
                      isFinitePoint(previous->position);
    const WarmStart warmStart = warm ? warmStartOf(*previous) : WarmStart();
    FitBasis basis;
    const bool checkWarmCold = warm && limitsOpenedCutTraces(*previous, drops);
    OriginFitResult fit =
        fitFrom(drops, start, noise, warm ? &warmStart : nullptr, maxIterations, pool, basis, checkWarmCold);
    if (fit.fitted) fit.basis = std::move(basis);
    return fit;
}

OriginFitResult refitFrom(const std::vector<FitDrop>& drops, const WarmStart& warm, const FitNoise& noise,
                          int maxIterations, WorkerPool* pool)
{
    const osg::Vec3d noStart(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    if (warm.changes.size() != drops.size() || !isFinitePoint(warm.position)) {
        OriginFitResult none;
        none.residuals.assign(drops.size(), -1.0);
        none.changes.assign(drops.size(), osg::Vec3d());
        none.usableDrops = static_cast<int>(std::count_if(drops.begin(), drops.end(), [](const FitDrop& d) { return d.usable; }));
        none.termination = FitTermination::noSolution;
        return none;
    }
    FitBasis basis;
    OriginFitResult fit = fitFrom(drops, noStart, noise, &warm, maxIterations, pool, basis, false, true);
    if (fit.fitted) fit.basis = std::move(basis);
    return fit;
}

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

namespace {

constexpr int kHeldOriginPasses = 4; // Gauss-Newton steps of each drop's θ toward a held origin
// The term above which a drop's flight, after its first steps, is given up on:
// four times the square of the robust loss's rejection residual.
constexpr double kHeldOriginGiveUp = 4.0 * kRejectionResidual * kRejectionResidual;
constexpr int kHeldOriginTrialPasses = 2; // steps every drop takes before it may be given up on

// The Gauss-Newton step of drop `i`'s θ with X and L held: the minimum of its
// term linearised at its current trace; zero when that has no minimum.
osg::Vec3d heldOriginStep(const Workspace& ws, const FitDrop& drop, int i, const osg::Vec3d& change)
{
    const DropTerm& term = ws.terms[static_cast<size_t>(i)];
    const Mat43& a = term.residualByChange;
    const Mat33& q = ws.precision[static_cast<size_t>(i)];
    Mat33 inverse;
    if (!invertPositiveDefinite(transposeTimes(a, a) + q, inverse)) return osg::Vec3d();
    osg::Vec3d step = toVec3d(inverse * (Vec3() - (transposeTimes(a, term.residual) + q * toVec(change))));
    if (speedHeld(drop)) step.z() = 0.0;
    return step;
}

} // namespace

HeldOriginTerms termsAtOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& position, double logLaunchSpeed,
                              const FitNoise& noise, WorkerPool* pool, const std::vector<osg::Vec3d>* startChanges)
{
    HeldOriginTerms held;
    held.terms.assign(drops.size(), -1.0);
    held.changes.assign(drops.size(), osg::Vec3d());
    if (!isFinitePoint(position) || !std::isfinite(logLaunchSpeed)) return held;
    std::vector<double>& best = held.terms;
    std::vector<osg::Vec3d>& bestChanges = held.changes;
    Workspace ws = workspaceFor(drops, noise, pool);
    ws.launch.estimated = false;
    std::vector<osg::Vec3d> changes(drops.size());
    const bool warm = startChanges && startChanges->size() == drops.size();
    for (int i : ws.used) {
        if (warm && (*startChanges)[i] != osg::Vec3d()) {
            changes[i] = (*startChanges)[i];
            if (speedHeld(drops[i])) changes[i].z() = 0.0;
        } else if (ws.tied[static_cast<size_t>(i)]) {
            changes[i].z() = logLaunchSpeed - std::log(drops[i].flight.velocity.length());
        }
    }
    forEachGroup(ws, [&](size_t first, size_t last) {
        // The drops still stepping: a drop whose flight stays far off after a
        // step cannot come near enough to matter and is left where it is.
        std::vector<int> active(ws.used.begin() + static_cast<std::ptrdiff_t>(first),
                                ws.used.begin() + static_cast<std::ptrdiff_t>(last));
        std::vector<int> stepping;
        for (int pass = 0; pass <= kHeldOriginPasses && !active.empty(); ++pass) {
            traceTermsOf(drops, ws, changes, position, logLaunchSpeed, kFinalTolerance, false, ws.terms,
                         active.data(), active.size());
            stepping.clear();
            for (int i : active) {
                const DropTerm& term = ws.terms[i];
                if (term.traced && (best[i] < 0.0 || term.term < best[i])) {
                    best[i] = term.term;
                    bestChanges[i] = changes[i];
                    if (pass < kHeldOriginTrialPasses || term.term <= kHeldOriginGiveUp) stepping.push_back(i);
                } else if (best[i] >= 0.0) {
                    // The step overshot: halved back toward the best θ so far, and traced there again.
                    changes[i] = (changes[i] + bestChanges[i]) * 0.5;
                }
            }
            if (pass == kHeldOriginPasses) break;
            lineariseTermsOf(drops, ws, changes, position, kFinalTolerance, stepping.data(), stepping.size());
            for (int i : stepping) changes[i] += heldOriginStep(ws, drops[i], i, changes[i]);
            // The next pass traces the drops that stepped or were halved back.
            std::vector<int> next = stepping;
            for (int i : active)
                if (best[i] >= 0.0 && changes[i] != bestChanges[i] &&
                    !std::binary_search(stepping.begin(), stepping.end(), i))
                    next.push_back(i);
            std::sort(next.begin(), next.end());
            active.swap(next);
        }
    });
    return held;
}

double mahalanobisSquared(const OriginFitResult& fit, const osg::Vec3d& point)
{
    Mat33 inverse;
    if (!fit.fitted || !invertPositiveDefinite(toMat(fit.covariance), inverse))
        return std::numeric_limits<double>::infinity();
    return quadratic(inverse, point - fit.position);
}

bool insideRegion(const OriginFitResult& fit, const osg::Vec3d& point)
{
    return mahalanobisSquared(fit, point) <= kRegionMahalanobisSquared;
}

} // namespace originfit
