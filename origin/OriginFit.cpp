#include "origin/OriginFit.h"

#include "origin/FitFlightLanes.h"
#include "origin/StraightLineEstimate.h"
#include "origin/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace originfit {
namespace {

constexpr double kToleranceSchedule[] = {0.05, 0.02, 0.01, 0.005}; // m, σ₀
constexpr double kFinalTolerance = 0.005;                          // m
constexpr double kRejectionResidual = 10.0; // normalised residual beyond which a drop's pull fades
constexpr double kChangeStep = 1e-3;     // forward-difference step of θ (radians, ln v)
constexpr double kCutOffMargin = 0.05;   // m traced beyond the nearest point for a changed start
constexpr double kTrialCutOffFactor = 1.5; // a trial's trace stops at 1.5 times the path to the last nearest point,
constexpr double kTrialCutOffMargin = 0.3; // or 0.3 m beyond it, whichever is longer
constexpr double kStartDamping = 1e-3;
constexpr double kMaxDamping = 1e10;
constexpr double kMinDamping = 1e-6;
constexpr double kDampingRise = 10.0; // after a step that did not lower F
constexpr double kDampingFall = 3.0;  // after one that did
constexpr double kStepTolerance = 1e-6;  // m of ΔX below which the last stage has settled
// Decrease of F, relative to F or to the degrees of freedom 2N - 3 when F is
// smaller, below which the last stage has settled; the earlier stages, which
// the next one refines, settle at kCoarseSettle times more.
constexpr double kCostTolerance = 1e-5;
constexpr double kCoarseSettle = 100.0;
constexpr double kStillStep = 1e-2; // squared Mahalanobis length of ΔX below which the last stage has settled
constexpr size_t kMaxMedianPairs = 20000; // pairs of start lines behind the robust start
constexpr double kMedianPairCosine = 0.985; // cos 10°: pairs closer in direction pin no point
constexpr double kWarmSettleFactor = 4.0; // a warm fit this much worse per degree of freedom is redone cold

// The robust cost of a drop's term f (the square of its normalised
// residual e = √f): f up to e = k (Huber's threshold), then Huber's linear
// growth 2 k e - k², and beyond e = r (kRejectionResidual) a bounded tail,
// 2 k r - k² + k r (1 - r² / f), so that a drop far outside its noise pulls
// on X less the farther off it is. Under
// Huber's growth alone, a drop whose start direction cannot bend to X (a stain
// read the wrong way round) pulls with a force that grows as 1/σ₀ and drags
// the fit; the tail lets it go.
double robustCost(double f)
{
    const double k = kHuberThreshold;
    const double r = kRejectionResidual;
    if (f <= k * k) return f;
    if (f <= r * r) return 2.0 * k * std::sqrt(f) - k * k;
    return 2.0 * k * r - k * k + k * r * (1.0 - r * r / f);
}

// The weight ρ'(f) of a drop's term in the normal equations.
double robustWeight(double f)
{
    const double k = kHuberThreshold;
    const double r = kRejectionResidual;
    if (f <= k * k) return 1.0;
    if (f <= r * r) return k / std::sqrt(f);
    const double share = r * r / f;
    return k / r * share * share;
}

// What one drop contributes at the current point: its nearest flight point,
// its residual and, once linearised, the residual's change with θ.
struct DropTerm {
    ClosestOnFlight nearest;
    osg::Vec3d residual;       // Pᵢ (X - cᵢ) / σ₀
    Matrix3 projection;        // Pᵢ
    Matrix3 residualByChange;  // ∂ residual / ∂θ
    double term = 0.0;         // θᵀ C⁻¹ θ + |residual|²
    bool traced = false;
};

// One drop's block of the normal equations, kept for the back-substitution.
struct DropBlock {
    Matrix3 inverseChangeBlock; // (w (AᵀA + Q) + damping)⁻¹
    Matrix3 changeByOrigin;     // w Aᵀ B
    osg::Vec3d changeGradient;  // w (Aᵀ r + Q θ)
};

// The fit's scratch storage: each drop writes only its own entries, so that
// drops can be worked on in any order.
struct Workspace {
    std::vector<Matrix3> precision;   // Cᵢ⁻¹ (speed-held drops: the angle block, and 1 for ln v)
    std::vector<DropTerm> terms;      // at the current point
    std::vector<DropTerm> trial;      // at a trial point
    std::vector<DropBlock> blocks;
    std::vector<int> used;            // indices of the usable drops
    WorkerPool* pool = nullptr;       // shares the drops' traces; null: all on the calling thread
    LengthLimitWindow* limits = nullptr; // per drop, narrowed by each of its traces; null: not kept
};

LengthLimitWindow* limitsOf(const Workspace& ws, int drop) { return ws.limits ? ws.limits + drop : nullptr; }

// Fewer drops than this are traced on the calling thread even with a pool:
// a step's traces on the vector lanes then take less than handing them out
// and waiting for the threads (measured: a cold fit of 50 drops on 8 threads
// takes 0.71 / 2.73 ms NFIX / DXF on the calling thread, 0.83 / 3.4 ms
// handed out; 100 drops 2.0 / 8.2 ms and 1.0 / 4.4 ms).
constexpr size_t kPooledDrops = 64;
// The drops of one item of the pool: their traces share the vector lanes
// (measured on 8 threads, 100 drops: 2 and 4 drops an item as fast as 8,
// 16 slower; the lanes of 4 drops' forward differences stay busy).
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

// The start of drop `drop`'s flight changed by θ = (up, side, ln v).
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
    start.velocity = d * (speed * std::exp(drop.speedHeld ? 0.0 : change.z()));
    return start;
}

// Cᵢ⁻¹, with the speed row and column replaced by the identity's for a drop
// whose speed is held. False when Cᵢ is singular.
bool precisionOf(const FitDrop& drop, Matrix3& precision)
{
    Matrix3 c = drop.startCovariance;
    if (drop.speedHeld) {
        c.m[0][2] = c.m[2][0] = c.m[1][2] = c.m[2][1] = 0.0;
        c.m[2][2] = 1.0;
    }
    return invert(c, precision);
}

double quadratic(const Matrix3& q, const osg::Vec3d& v) { return v * (q * v); }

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

// Fills the drop's residual and term at X from its trace's nearest point.
void fillTerm(const Matrix3& precision, const osg::Vec3d& change, const osg::Vec3d& x, double tolerance,
              const ClosestOnFlight& nearest, DropTerm& term)
{
    term.nearest = nearest;
    const osg::Vec3d& t = term.nearest.tangent;
    term.projection = Matrix3::identity() - Matrix3::outer(t, t);
    term.residual = term.projection * (x - term.nearest.point) / tolerance;
    term.term = quadratic(precision, change) + term.residual.length2();
    term.traced = term.nearest.valid && std::isfinite(term.term);
}

// The free components of a drop's θ: the two angles, and ln v unless its speed is held.
int freeChanges(const FitDrop& drop) { return drop.speedHeld ? 2 : 3; }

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
void fillLinearisation(const FitDrop& drop, const FlightTrace* stepped, double tolerance, DropTerm& term)
{
    term.residualByChange = Matrix3();
    for (int k = 0; k < freeChanges(drop); ++k) {
        const osg::Vec3d column =
            term.projection * (term.nearest.point - stepped[k].result.point) / (kChangeStep * tolerance);
        term.residualByChange.setColumn(k, column);
    }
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
// towards X and fills their entries of `terms`; with `cutAtTerms`, each
// trace stops well beyond the nearest point of the drop's current term.
void traceTerms(const std::vector<FitDrop>& drops, const Workspace& ws, const std::vector<osg::Vec3d>& changes,
                const osg::Vec3d& x, double tolerance, bool cutAtTerms, std::vector<DropTerm>& terms, size_t first,
                size_t last)
{
    TraceScratch& scratch = traceScratch();
    scratch.traces.clear();
    for (size_t u = first; u < last; ++u) {
        const int i = ws.used[u];
        const double nearBefore =
            cutAtTerms ? ws.terms[i].nearest.pathLength : std::numeric_limits<double>::infinity();
        scratch.traces.push_back(termTrace(drops[i], changes[i], x, limitsOf(ws, i), nearBefore));
    }
    traceBatch(scratch);
    for (size_t u = first; u < last; ++u) {
        const int i = ws.used[u];
        fillTerm(ws.precision[i], changes[i], x, tolerance, scratch.traces[u - first].result, terms[i]);
    }
}

// Linearises the current terms of the used drops ws.used[first] to
// ws.used[last - 1] at `changes` and X.
void lineariseTerms(const std::vector<FitDrop>& drops, Workspace& ws, const std::vector<osg::Vec3d>& changes,
                    const osg::Vec3d& x, double tolerance, size_t first, size_t last)
{
    TraceScratch& scratch = traceScratch();
    scratch.traces.clear();
    for (size_t u = first; u < last; ++u) {
        const int i = ws.used[u];
        appendSteppedTraces(drops[i], changes[i], x, ws.terms[i], limitsOf(ws, i), scratch.traces);
    }
    traceBatch(scratch);
    const FlightTrace* stepped = scratch.traces.data();
    for (size_t u = first; u < last; ++u) {
        const int i = ws.used[u];
        fillLinearisation(drops[i], stepped, tolerance, ws.terms[i]);
        stepped += freeChanges(drops[i]);
    }
}

// Rescales residuals and their changes from one σ₀ to the next without
// tracing again.
void rescaleTerms(Workspace& ws, const std::vector<osg::Vec3d>& changes, double from, double to)
{
    const double factor = from / to;
    for (int i : ws.used) {
        DropTerm& term = ws.terms[i];
        term.residual *= factor;
        term.residualByChange = term.residualByChange * factor;
        term.term = quadratic(ws.precision[i], changes[i]) + term.residual.length2();
    }
}

double totalCost(const Workspace& ws, const std::vector<DropTerm>& terms)
{
    double cost = 0.0;
    for (int i : ws.used) cost += robustCost(terms[i].term);
    return cost;
}

bool allTraced(const Workspace& ws, const std::vector<DropTerm>& terms)
{
    return std::all_of(ws.used.begin(), ws.used.end(), [&](int i) { return terms[i].traced; });
}

// The Schur matrix of the origin (damped by `damping`, Marquardt's scaling)
// and the right-hand side of its step at σ₀ = `tolerance` (m); fills each
// drop's block. Undamped, the Schur matrix is the information of the fit
// about X (1/m²).
void eliminateDrops(Workspace& ws, const std::vector<osg::Vec3d>& changes, double tolerance, double damping,
                    Matrix3& schur, osg::Vec3d& rhs)
{
    Matrix3 originBlock;
    osg::Vec3d originGradient;
    for (int i : ws.used) {
        const DropTerm& term = ws.terms[i];
        const double w = robustWeight(term.term);
        const Matrix3& a = term.residualByChange;
        const Matrix3 b = term.projection * (1.0 / tolerance); // ∂ residual / ∂X
        const Matrix3 at = transpose(a);
        originBlock = originBlock + transpose(b) * b * w;
        originGradient += (transpose(b) * term.residual) * w;
        Matrix3 changeBlock = (at * a + ws.precision[i]) * w;
        for (int k = 0; k < 3; ++k) changeBlock.m[k][k] *= 1.0 + damping;
        DropBlock& block = ws.blocks[i];
        if (!invert(changeBlock, block.inverseChangeBlock)) block.inverseChangeBlock = Matrix3();
        block.changeByOrigin = at * b * w;
        block.changeGradient = (at * term.residual + ws.precision[i] * changes[i]) * w;
    }
    schur = originBlock;
    for (int k = 0; k < 3; ++k) schur.m[k][k] *= 1.0 + damping;
    rhs = -originGradient;
    for (int i : ws.used) {
        const DropBlock& block = ws.blocks[i];
        const Matrix3 coupling = transpose(block.changeByOrigin) * block.inverseChangeBlock;
        schur = schur - coupling * block.changeByOrigin;
        rhs += coupling * block.changeGradient;
    }
}

// The undamped Schur matrix: the information of the fit about X (1/m²).
Matrix3 originInformation(Workspace& ws, const std::vector<osg::Vec3d>& changes, double tolerance)
{
    Matrix3 schur;
    osg::Vec3d rhs;
    eliminateDrops(ws, changes, tolerance, 0.0, schur, rhs);
    return schur;
}

// The point nearest to every drop's straight start line, in the
// least-squares sense (the straight-line estimate of those lines); the mean
// of the stains when the lines pin no point (fewer than two, or parallel).
osg::Vec3d nearestToStartLines(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    std::vector<StraightBackLine> lines;
    lines.reserve(used.size());
    osg::Vec3d mean;
    for (int i : used) {
        lines.push_back(StraightBackLine{drops[i].flight.position, drops[i].flight.velocity});
        mean += drops[i].flight.position / static_cast<double>(used.size());
    }
    const StraightLineEstimate straight = estimateStraightLineOrigin(lines);
    return straight.found ? straight.position : mean;
}

// The median, per axis, of the midpoints of the closest approaches of the
// straight start lines of pairs of drops at more than 10° to each other
// (every pair up to kMaxMedianPairs, then a regular sample of them): a start
// that a minority of drops far off cannot drag. The least-squares point of
// the lines when no pair qualifies.
osg::Vec3d medianOfLineApproaches(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    const size_t n = used.size();
    const size_t pairs = n * (n - 1) / 2;
    const size_t stride = std::max<size_t>(1, pairs / kMaxMedianPairs);
    std::vector<double> coordinates[3];
    size_t pair = 0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = a + 1; b < n; ++b, ++pair) {
            if (pair % stride != 0) continue;
            const FlightStart& fa = drops[used[a]].flight;
            const FlightStart& fb = drops[used[b]].flight;
            osg::Vec3d da = fa.velocity;
            osg::Vec3d db = fb.velocity;
            da.normalize();
            db.normalize();
            const double c = da * db;
            if (!(std::fabs(c) < kMedianPairCosine)) continue;
            const osg::Vec3d w = fa.position - fb.position;
            const double d = da * w;
            const double e = db * w;
            const double den = 1.0 - c * c;
            const double s = (c * e - d) / den;
            const double t = (e - c * d) / den;
            const osg::Vec3d mid = (fa.position + da * s + fb.position + db * t) * 0.5;
            for (int k = 0; k < 3; ++k) coordinates[k].push_back(mid[k]);
        }
    }
    if (coordinates[0].empty()) return nearestToStartLines(drops, used);
    osg::Vec3d median;
    for (int k = 0; k < 3; ++k) {
        std::vector<double>& values = coordinates[k];
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        median[k] = values[values.size() / 2];
    }
    return median;
}

bool isFinitePoint(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// The state of one fit run.
struct FitState {
    osg::Vec3d x;
    std::vector<osg::Vec3d> changes;
    int iterations = 0;
    bool converged = true;
    double cost = 0.0;
};

// Traces every used drop at the state's point and changes, with their
// Jacobians; false when a drop cannot be traced.
bool traceAll(const std::vector<FitDrop>& drops, Workspace& ws, const FitState& state, double tolerance)
{
    forEachGroup(ws, [&](size_t first, size_t last) {
        traceTerms(drops, ws, state.changes, state.x, tolerance, false, ws.terms, first, last);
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
    const double degreesOfFreedom = static_cast<double>(2 * static_cast<int>(ws.used.size()) - 3);
    double damping = kStartDamping;
    state.cost = totalCost(ws, ws.terms);
    std::vector<osg::Vec3d> trialChanges(state.changes.size());
    while (true) {
        if (state.iterations >= maxIterations) {
            state.converged = false;
            return;
        }
        ++state.iterations;
        Matrix3 schur;
        osg::Vec3d rhs;
        eliminateDrops(ws, state.changes, tolerance, damping, schur, rhs);
        Matrix3 inverse;
        if (!invert(schur, inverse)) return;
        const osg::Vec3d step = inverse * rhs;
        const osg::Vec3d trialX = state.x + step;
        forEachGroup(ws, [&](size_t first, size_t last) {
            for (size_t u = first; u < last; ++u) {
                const int i = ws.used[u];
                const DropBlock& block = ws.blocks[i];
                osg::Vec3d changeStep =
                    block.inverseChangeBlock * (-block.changeGradient - block.changeByOrigin * step);
                if (drops[i].speedHeld) changeStep.z() = 0.0;
                trialChanges[i] = state.changes[i] + changeStep;
            }
            traceTerms(drops, ws, trialChanges, trialX, tolerance, true, ws.trial, first, last);
        });
        const double trialCost = totalCost(ws, ws.trial);
        const bool better = allTraced(ws, ws.trial) && std::isfinite(trialCost) && trialCost < state.cost;
        if (!better) {
            damping *= kDampingRise;
            if (damping > kMaxDamping) return;
            continue;
        }
        const double decrease = state.cost - trialCost;
        state.x = trialX;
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
        const bool still = step.length() < kStepTolerance * settle || step * (schur * step) < kStillStep * settle;
        if (still || decrease < kCostTolerance * settle * std::max(trialCost, degreesOfFreedom)) return;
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
    state.cost = totalCost(ws, ws.terms);
    return isFinitePoint(state.x);
}

Workspace workspaceFor(const std::vector<FitDrop>& drops, WorkerPool* pool, LengthLimitWindow* limits = nullptr)
{
    Workspace ws;
    ws.pool = pool;
    ws.limits = limits;
    ws.precision.resize(drops.size());
    ws.terms.resize(drops.size());
    ws.trial.resize(drops.size());
    ws.blocks.resize(drops.size());
    for (size_t i = 0; i < drops.size(); ++i) {
        const FitDrop& drop = drops[i];
        const double speed = drop.flight.velocity.length();
        const bool startable = drop.usable && speed > 0.0 && std::isfinite(speed) &&
                               isFinitePoint(drop.flight.position) && precisionOf(drop, ws.precision[i]);
        if (startable) ws.used.push_back(static_cast<int>(i));
    }
    return ws;
}

// The region and the report of a finished run.
bool describeFit(Workspace& ws, const FitState& state, const FitNoise& noise,
                 OriginFitResult& fit)
{
    const int n = static_cast<int>(ws.used.size());
    const Matrix3 information = originInformation(ws, state.changes, kFinalTolerance);
    Matrix3 inverse;
    if (!invert(information, inverse)) return false;
    const double degreesOfFreedom = static_cast<double>(2 * n - 3);
    fit.residualScale = state.cost / degreesOfFreedom;
    const double floor = noise.systematicFloor * noise.systematicFloor;
    // The inverse of a symmetric matrix, symmetric again to the last bit.
    inverse = (inverse + transpose(inverse)) * 0.5;
    fit.covariance = inverse * std::max(1.0, fit.residualScale) + Matrix3::diagonal(floor, floor, floor);
    if (!isFinite(fit.covariance)) return false;

    double values[3];
    symmetricEigen(fit.covariance, values, fit.axes);
    for (int k = 0; k < 3; ++k) {
        fit.semiAxes[k] = std::sqrt(kRegionMahalanobisSquared * std::max(0.0, values[k]));
        fit.axisHalfWidths[k] = kAxisQuantile * std::sqrt(std::max(0.0, fit.covariance.m[k][k]));
    }
    fit.fitted = true;
    fit.dropsUsed = n;
    fit.position = state.x;
    fit.iterations = state.iterations;
    fit.converged = state.converged;
    fit.cost = state.cost;
    fit.changes = state.changes;
    for (int i : ws.used) {
        const double term = ws.terms[i].term;
        fit.residuals[i] = std::sqrt(std::max(0.0, term));
        if (term > kHuberThreshold * kHuberThreshold) fit.downWeighted.push_back(i);
    }
    return true;
}

// Whether some drop's term lies above the Huber threshold.
bool hasOutliers(const Workspace& ws)
{
    return std::any_of(ws.used.begin(), ws.used.end(),
                       [&](int i) { return ws.terms[i].term > kHuberThreshold * kHuberThreshold; });
}

FitState coldState(const std::vector<FitDrop>& drops, const Workspace& ws, const osg::Vec3d& start)
{
    FitState state;
    state.x = isFinitePoint(start) ? start : nearestToStartLines(drops, ws.used);
    state.changes.assign(drops.size(), osg::Vec3d());
    return state;
}

// One fit from one start: its state and its scratch storage.
struct FitRun {
    FitState state;
    Workspace ws;
    bool ran = false;
};

// What every run of one fit shares: the drops, the thread pool and the
// drops' length-limit windows, which each trace narrows.
struct FitContext {
    const std::vector<FitDrop>& drops;
    WorkerPool* pool;
    LengthLimitWindow* limits;
    bool startUsed = false; // a cold run started from the start point
};

FitRun runFrom(FitContext& context, const osg::Vec3d& start, int maxIterations)
{
    FitRun run;
    run.ws = workspaceFor(context.drops, context.pool, context.limits);
    run.state = coldState(context.drops, run.ws, start);
    run.ran = runSchedule(context.drops, run.ws, run.state, kToleranceSchedule, 4, maxIterations);
    return run;
}

// Keeps in `best` the run with the lower cost; the iterations of both count.
void keepBetter(FitRun& best, FitRun other)
{
    const int iterations = best.state.iterations + other.state.iterations;
    if (other.ran && (!best.ran || other.state.cost < best.state.cost)) best = std::move(other);
    best.state.iterations = iterations;
}

// The cold fit from `start`; when drops lie far off it, they may have pulled
// the start into another valley, and the fit starts again where most pairs of
// straight start lines meet. Both runs together take at most `maxIterations`.
FitRun coldRun(FitContext& context, const osg::Vec3d& start, int maxIterations)
{
    context.startUsed = true;
    FitRun run = runFrom(context, start, maxIterations);
    const int left = maxIterations - run.state.iterations;
    if ((!run.ran || hasOutliers(run.ws)) && left > 0)
        keepBetter(run, runFrom(context, medianOfLineApproaches(context.drops, run.ws.used), left));
    return run;
}

// The last σ₀ only, from a previous fit's point and changes.
FitRun warmRun(FitContext& context, const WarmStart& warm, int maxIterations)
{
    FitRun run;
    run.ws = workspaceFor(context.drops, context.pool, context.limits);
    run.state.x = warm.position;
    run.state.changes = warm.changes;
    for (size_t i = 0; i < context.drops.size(); ++i)
        if (context.drops[i].speedHeld) run.state.changes[i].z() = 0.0;
    run.ran = runSchedule(context.drops, run.ws, run.state, &kFinalTolerance, 1, maxIterations);
    return run;
}

// The fit from `warm` (when not null) or cold from `start`: the warm fit is
// redone cold when it does not settle as well as the fit it started from.
// Fills `basis` with what the result depends on.
OriginFitResult fitFrom(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                        const WarmStart* warm, int maxIterations, WorkerPool* pool, FitBasis& basis)
{
    OriginFitResult fit;
    fit.residuals.assign(drops.size(), -1.0);
    fit.changes.assign(drops.size(), osg::Vec3d());
    fit.usableDrops = static_cast<int>(std::count_if(drops.begin(), drops.end(), [](const FitDrop& d) { return d.usable; }));

    basis.lengthLimits.assign(drops.size(), LengthLimitWindow());
    FitContext context{drops, pool, basis.lengthLimits.data()};
    FitRun run;
    run.ws = workspaceFor(drops, pool);
    if (static_cast<int>(run.ws.used.size()) < kMinFitDrops) return fit;

    if (warm) {
        run = warmRun(context, *warm, maxIterations);
        const double settled = kWarmSettleFactor * std::max(1.0, warm->residualScale);
        const double scale = run.state.cost / static_cast<double>(2 * static_cast<int>(run.ws.used.size()) - 3);
        const int left = maxIterations - run.state.iterations;
        if ((!run.ran || !run.state.converged || !(scale <= settled)) && left > 0)
            keepBetter(run, coldRun(context, start, left));
    } else {
        run = coldRun(context, start, maxIterations);
    }
    basis.drops = drops;
    basis.noise = noise;
    basis.maxIterations = maxIterations;
    basis.startUsed = context.startUsed;
    basis.start = start;
    basis.warm = warm != nullptr;
    if (warm) basis.warmStart = *warm;
    if (!run.ran) return fit;
    OriginFitResult described = fit;
    if (!describeFit(run.ws, run.state, noise, described)) return fit;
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
           a.maxPoints == b.maxPoints && then.speedHeld == now.speedHeld && then.usable == now.usable;
}

} // namespace

bool basisHolds(const FitBasis& basis, const std::vector<FitDrop>& drops, const osg::Vec3d& start,
                const FitNoise& noise, int maxIterations)
{
    if (basis.drops.size() != drops.size() || basis.lengthLimits.size() != drops.size()) return false;
    if (basis.maxIterations != maxIterations) return false;
    if (!sameBits(basis.noise.angle, noise.angle) || !sameBits(basis.noise.width, noise.width) ||
        !sameBits(basis.noise.systematicFloor, noise.systematicFloor))
        return false;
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
        fitFrom(drops, start, noise, basis.warm ? &basis.warmStart : nullptr, maxIterations, pool, replayed);
    // The basis stays the one the kept fit would carry, so that later calls decide alike.
    if (again.fitted) again.basis = basis;
    return again;
}

} // namespace

OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous, int maxIterations, WorkerPool* pool, UnchangedFit unchanged)
{
    if (unchangedBy(previous, drops, start, noise, maxIterations))
        return unchangedFit(*previous, drops, start, noise, maxIterations, pool, unchanged);
    const bool warm = previous && previous->fitted && previous->changes.size() == drops.size() &&
                      isFinitePoint(previous->position);
    WarmStart warmStart;
    if (warm) warmStart = WarmStart{previous->position, previous->changes, previous->residualScale};
    FitBasis basis;
    OriginFitResult fit = fitFrom(drops, start, noise, warm ? &warmStart : nullptr, maxIterations, pool, basis);
    if (fit.fitted) fit.basis = std::move(basis);
    return fit;
}

double mahalanobisSquared(const OriginFitResult& fit, const osg::Vec3d& point)
{
    Matrix3 inverse;
    if (!fit.fitted || !invert(fit.covariance, inverse)) return std::numeric_limits<double>::infinity();
    const osg::Vec3d offset = point - fit.position;
    return quadratic(inverse, offset);
}

bool insideRegion(const OriginFitResult& fit, const osg::Vec3d& point)
{
    return mahalanobisSquared(fit, point) <= kRegionMahalanobisSquared;
}

} // namespace originfit
