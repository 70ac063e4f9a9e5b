// The stages of the origin fit's damping schedule: Levenberg-Marquardt at
// one model tolerance σ₀, and the schedule of tolerances run stage by stage.
#include "origin/fit/FitSolver.h"

namespace originfit::solver {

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

} // namespace originfit::solver
