// How well each drop's flight passes a held origin: its term of the fit with
// X and L held, θ fitted by a few Gauss-Newton steps (termsAtOrigin), and the
// fit's region about a point.
#include "origin/fit/FitSolver.h"

#include <algorithm>
#include <limits>

namespace originfit {

using namespace solver;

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
