// The runs of the origin fit: a warm run from a previous fit, and the cold
// fit from its start points (the estimate, the start lines' nearest point and
// median, a scan of launch speeds), screened on a sample of a large file and
// refined along the launch speed.
#include "origin/fit/FitSolver.h"

#include "origin/fit/FitStartPoints.h"

#include <algorithm>
#include <limits>

namespace originfit::solver {
namespace {

// The straight start lines of the used drops.
std::vector<const FlightStart*> usedStarts(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    std::vector<const FlightStart*> starts;
    starts.reserve(used.size());
    for (int i : used) starts.push_back(&drops[i].flight);
    return starts;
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
    // The starts that do not go on give their workspaces back (each sized
    // to every drop, also when screened on a sample).
    const size_t finishing = sampled ? 1 : 2;
    if (screened.size() > finishing)
        screened.erase(screened.begin() + static_cast<std::ptrdiff_t>(finishing), screened.end());
    FitRun best;
    // On a sample, the best start alone runs over every drop: the sample's many drops have told the
    // starts apart, and a run over tens of thousands of drops is what a cold fit costs.
    for (size_t k = 0; k < screened.size(); ++k) {
        if (sampled)
            keepBetter(best, wholeScheduleFrom(context, screened[k], maxIterations));
        else
            keepBetter(best, finishSchedule(context, std::move(screened[k].run), maxIterations));
    }
    return refineAlongLaunchSpeed(context, std::move(best), maxIterations);
}

} // namespace

OriginFitResult noFit(const std::vector<FitDrop>& drops, FitTermination why)
{
    OriginFitResult none;
    none.residuals.assign(drops.size(), -1.0);
    none.changes.assign(drops.size(), osg::Vec3d());
    none.usableDrops = static_cast<int>(std::count_if(drops.begin(), drops.end(), [](const FitDrop& d) { return d.usable; }));
    none.termination = why;
    return none;
}

// The last σ₀ only, from a previous fit's point, launch speed and changes;
// with `launch` estimated or held where `warm` has it.
FitRun warmRun(FitContext& context, const WarmStart& warm, int maxIterations, bool holdLaunch)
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

// The fit from `warm` (when not null) or cold from `start`: the warm fit is
// checked against a cold one when it does not settle (or with
// `checkWarmCold`), and the better of the two kept. Fills `basis` with what
// the result depends on.
// With `warmOnly`, a warm fit is the warm run alone, kept however it settles.
OriginFitResult fitFrom(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                        const WarmStart* warm, int maxIterations, WorkerPool* pool, FitBasis& basis,
                        bool checkWarmCold, bool warmOnly)
{
    OriginFitResult fit = noFit(drops, FitTermination::tooFewDrops);

    basis.lengthLimits.assign(drops.size(), LengthLimitWindow());
    FitContext context{drops, noise, pool, basis.lengthLimits.data()};
    // The usable drops alone: the workspace's per-drop arrays (some 800 B a
    // drop) are not held through the runs.
    const std::vector<int> used = workspaceFor(drops, noise, nullptr).used;
    fit.termination = FitTermination::tooFewDrops;
    if (static_cast<int>(used.size()) < kMinFitDrops) return fit;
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
            keepBetter(run, coldRun(context, used, start, maxIterations));
    } else {
        run = coldRun(context, used, start, maxIterations);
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

} // namespace originfit::solver
