// The per-drop terms of the origin fit: each drop's flight traced from its
// changed start towards X (on the vector lanes, in batches), its residual
// across the flight and against the launch speed, the forward differences of
// its changes, and the costs summed over the drops.
#include "origin/fit/FitSolver.h"

#include "drop/FlightPhysics.h"
#include "drop/FitFlightLanes.h"

#include <algorithm>
#include <limits>

namespace originfit::solver {
namespace {

// The start speeds (m/s) a change of speed may reach: no slower than this,
// and no faster than the drop's break-up speed (or its own start speed, where
// that is faster). A drop given up by the robust loss has its prior faded
// with its residual, and its δ could drift on to start speeds whose steps are
// too short to trace.
constexpr double kSlowestChangedSpeed = 0.05;

double changedSpeed(const FitDrop& drop, double speed, double logChange)
{
    const double changed = speed * std::exp(logChange);
    const double fastest = std::max(speed, flight::breakUpSpeed(drop.flight.surfaceTension, drop.flight.diameter));
    const double slowest = std::min(speed, kSlowestChangedSpeed);
    return std::fmin(std::fmax(changed, slowest), fastest);
}

// The start of drop `drop`'s flight changed by θ = (up, side, δ), its speed
// within changedSpeed's bounds.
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
    start.velocity = d * (speedHeld(drop) ? speed : changedSpeed(drop, speed, change.z()));
    return start;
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

} // namespace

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

} // namespace originfit::solver
