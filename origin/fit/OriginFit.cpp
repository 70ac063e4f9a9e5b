/*
 * Runs the origin fit's entry points, choosing how each fit starts and leaving the solving to
 * FitSolver. A call with a previous fit first asks whether anything that fit depended on has
 * changed, then whether it can serve as a warm start, and otherwise runs cold. A fit that succeeds
 * carries its basis away with it, which lets a later call make that first test.
 */
#include "origin/fit/OriginFit.h"

#include "origin/fit/FitSolver.h"

#include <algorithm>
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
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "held";
}

const char* terminationName(FitTermination termination)
{
    switch (termination) {
    case FitTermination::converged: return "converged";
    case FitTermination::iterationLimit: return "iteration limit";
    case FitTermination::tooFewDrops: return "too few drops";
    case FitTermination::noSolution: return "no solution";
    case FitTermination::invalidOptions: return "invalid options";
    }
    return "no solution";
}

const char* FitOptions::problem() const
{
    if (maxIterations < 1) return "maxIterations must be at least 1";
    if (unchanged != UnchangedFit::keep && unchanged != UnchangedFit::recompute) return "unchanged is not an UnchangedFit";
    return nullptr;
}

using namespace solver;

OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous, int maxIterations, WorkerPool* pool, UnchangedFit unchanged)
{
    // This comes before the warm start: an unchanged fit is kept or recomputed from its own old
    // start, not iterated onward from its result.
    if (unchangedBy(previous, drops, start, noise, maxIterations))
        return unchangedFit(*previous, drops, start, noise, maxIterations, pool, unchanged);
    // Changes are matched to drops by index, so a previous fit of 8 drops cannot warm-start 9; the
    // run is then cold.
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

OriginFitResult fitOrigin(const std::vector<FitDrop>& drops, const osg::Vec3d& start, const FitNoise& noise,
                          const OriginFitResult* previous, const FitOptions& options)
{
    // Checked here because the overload called next takes its limit as given: maxIterations 0 ends
    // as invalidOptions.
    if (options.problem()) return noFit(drops, FitTermination::invalidOptions);
    return fitOrigin(drops, start, noise, previous, options.maxIterations, options.pool, options.unchanged);
}

OriginFitResult refitFrom(const std::vector<FitDrop>& drops, const WarmStart& warm, const FitNoise& noise,
                          int maxIterations, WorkerPool* pool)
{
    // One NaN coordinate makes the point non-finite, so it cannot serve as a start candidate.
    const osg::Vec3d noStart(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    if (warm.changes.size() != drops.size() || !isFinitePoint(warm.position))
        return noFit(drops, FitTermination::noSolution);
    FitBasis basis;
    OriginFitResult fit = fitFrom(drops, noStart, noise, &warm, maxIterations, pool, basis, false, true);
    if (fit.fitted) fit.basis = std::move(basis);
    return fit;
}

} // namespace originfit
