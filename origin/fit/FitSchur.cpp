// The Schur system of the origin fit: every drop's 3 × 3 block of changes
// eliminated onto the globals X and L, and the information the fit holds
// about them.
#include "origin/fit/FitSolver.h"

namespace originfit::solver {
namespace {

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

} // namespace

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

// The undamped Schur matrix: the information of the fit about X and L.
Mat44 globalInformation(Workspace& ws, const FitState& state, double tolerance)
{
    Mat44 schur;
    Vec4 rhs;
    eliminateDrops(ws, state.changes, state.logLaunchSpeed, tolerance, 0.0, schur, rhs);
    return schur;
}

} // namespace originfit::solver
