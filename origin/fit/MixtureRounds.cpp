// The rounds of the mixture of origins: the drops each origin is fitted to
// (alone, or weighted by their shares), the assignment of every drop to the
// origin it fits best, the fits alternating with it, and what a solution is
// worth (its cost, unknowns, outliers and whether the stains support it).
#include "origin/fit/MixtureSolution.h"

#include "origin/fit/FitSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace originfit::mixture {
namespace {

// Levenberg-Marquardt steps of an origin's fit while assignment and fit
// alternate: the steps of a fit that could not settle in them are better
// spent on the next assignment; the answer's origins are fitted in full.
constexpr int kAlternationIterations = 15;
constexpr double kMinShare = 0.01; // a drop's share of an origin below which its fit leaves it out

const double kRejectionTerm = kRejectionResidual * kRejectionResidual;
const double kAmbiguousTerm = kHuberThreshold * kHuberThreshold;

// The drops component `k` is fitted to while assignment and fit alternate:
// each used drop with its share of the component, e^(-ρ(t_k) / 2) over the
// same of every component and of the outlier class (e^(-kOutlierCost / 2)),
// the drops of a share below kMinShare left out but for the component's
// own, which keep at least that much.
std::vector<FitDrop> withShares(const MixtureContext& context, const std::vector<HeldOriginTerms>& held, size_t k,
                                const std::vector<int>& members)
{
    const RobustLoss loss;
    std::vector<FitDrop> shared = context.drops;
    for (FitDrop& drop : shared) drop.usable = false;
    std::vector<double> costs(held.size());
    for (int i : context.used) {
        double lowest = kOutlierCost;
        for (size_t j = 0; j < held.size(); ++j) {
            const double term = held[j].terms[static_cast<size_t>(i)];
            costs[j] = term >= 0.0 ? loss.evaluate(term).cost : std::numeric_limits<double>::infinity();
            lowest = std::min(lowest, costs[j]);
        }
        double total = std::exp(-0.5 * (kOutlierCost - lowest));
        for (double cost : costs) total += std::exp(-0.5 * (cost - lowest));
        double share = std::exp(-0.5 * (costs[k] - lowest)) / total;
        if (std::binary_search(members.begin(), members.end(), i)) share = std::max(share, kMinShare);
        if (!(share >= kMinShare)) continue;
        FitDrop& drop = shared[static_cast<size_t>(i)];
        drop.usable = context.drops[static_cast<size_t>(i)].usable;
        drop.share = std::min(1.0, share);
    }
    return shared;
}

// Each used drop's held-origin term at each seed.
std::vector<HeldOriginTerms> termsAtSeeds(const MixtureContext& context, const std::vector<Seed>& seeds)
{
    std::vector<HeldOriginTerms> terms;
    for (const Seed& seed : seeds)
        terms.push_back(termsAtOrigin(context.drops, seed.position, seed.logLaunchSpeed, context.noise, context.pool));
    return terms;
}

// Each used drop to the seed of its smallest term (the first of equal ones),
// or -1 when its residual lies beyond kRejectionResidual at every seed.
std::vector<int> assignToNearest(const MixtureContext& context, const std::vector<HeldOriginTerms>& terms)
{
    std::vector<int> assignment(context.drops.size(), -1);
    for (int i : context.used) {
        double best = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < terms.size(); ++k) {
            const double term = terms[k].terms[static_cast<size_t>(i)];
            if (term >= 0.0 && term < best) {
                best = term;
                assignment[i] = static_cast<int>(k);
            }
        }
        if (!(best <= kRejectionTerm)) assignment[i] = -1;
    }
    return assignment;
}

// The largest angle (radians) between the start directions of `members`, as
// the farthest from the first and then the farthest from that one find it.
double directionSpread(const std::vector<FitDrop>& drops, const std::vector<int>& members)
{
    if (members.size() < 2) return 0.0;
    const auto direction = [&](int i) {
        osg::Vec3d d = drops[static_cast<size_t>(i)].flight.velocity;
        d.normalize();
        return d;
    };
    const auto farthestFrom = [&](const osg::Vec3d& d, double& angle) {
        osg::Vec3d far = d;
        angle = 0.0;
        for (int i : members) {
            const osg::Vec3d e = direction(i);
            const double a = std::acos(std::max(-1.0, std::min(1.0, d * e)));
            if (a > angle) {
                angle = a;
                far = e;
            }
        }
        return far;
    };
    double angle = 0.0;
    const osg::Vec3d far = farthestFrom(direction(members.front()), angle);
    farthestFrom(far, angle);
    return angle;
}

// The squared Mahalanobis distance between two fitted origins under the sum of their covariances.
double separationSquared(const OriginFitResult& a, const OriginFitResult& b)
{
    OriginFitResult joint;
    joint.fitted = true;
    joint.position = a.position;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) joint.covariance.m[r][c] = a.covariance.m[r][c] + b.covariance.m[r][c];
    return mahalanobisSquared(joint, b.position);
}

// Whether drop `i` fits component `k` of the solution better than every other
// by more than the Huber threshold's square: it tells the origins apart.
bool decides(const Solution& solution, size_t k, int i)
{
    const double own = solution.terms[k].terms[static_cast<size_t>(i)];
    if (own < 0.0) return false;
    for (size_t j = 0; j < solution.terms.size(); ++j) {
        const double other = solution.terms[j].terms[static_cast<size_t>(i)];
        if (j != k && other >= 0.0 && other < own + kAmbiguousTerm) return false;
    }
    return true;
}

// Fills the solution's outliers, cost, unknowns and support from its components and assignment.
void appraise(const MixtureContext& context, Solution& solution)
{
    solution.outliers.clear();
    solution.cost = 0.0;
    solution.unknowns = 0;
    for (const Component& c : solution.components) {
        solution.cost += c.fit.cost;
        solution.unknowns += c.fit.globalUnknowns;
    }
    // Every used drop's changes are unknowns of every K, an outlier's as
    // well (they are what lets it miss every origin): they count alike.
    for (int i : context.used) {
        solution.unknowns += freeChanges(context.drops[i]);
        if (solution.assignment[i] >= 0) continue;
        solution.outliers.push_back(i);
        solution.cost += kOutlierCost;
    }
    solution.supported = solution.fitted;
    for (size_t k = 0; k < solution.components.size() && solution.supported; ++k) {
        const Component& c = solution.components[k];
        const std::vector<int> decisive = decisiveDrops(solution, k);
        if (static_cast<int>(decisive.size()) < context.options.minStains ||
            directionSpread(context.drops, decisive) < kMinDirectionSpread)
            solution.supported = false;
        for (size_t j = 0; j < k && solution.supported; ++j)
            if (!(separationSquared(solution.components[j].fit, c.fit) >= kMinSeparationSquared) ||
                !((solution.components[j].fit.position - c.fit.position).length() >= kMinOriginDistance))
                solution.supported = false;
    }
}

// The members of each of `count` components under `assignment`.
std::vector<std::vector<int>> membersOf(const std::vector<int>& assignment, size_t count)
{
    std::vector<std::vector<int>> members(count);
    for (size_t i = 0; i < assignment.size(); ++i)
        if (assignment[i] >= 0) members[static_cast<size_t>(assignment[i])].push_back(static_cast<int>(i));
    return members;
}

} // namespace

std::vector<FitDrop> withOnly(const std::vector<FitDrop>& drops, const std::vector<int>& members)
{
    std::vector<FitDrop> subset = drops;
    for (FitDrop& drop : subset) drop.usable = false;
    for (int i : members) subset[static_cast<size_t>(i)].usable = drops[static_cast<size_t>(i)].usable;
    return subset;
}

std::vector<int> decisiveDrops(const Solution& solution, size_t k)
{
    const std::vector<int>& drops = solution.components[k].drops;
    if (solution.components.size() < 2) return drops;
    std::vector<int> decisive;
    for (int i : drops)
        if (decides(solution, k, i)) decisive.push_back(i);
    return decisive;
}

Solution alternate(const MixtureContext& context, const std::vector<Seed>& seeds)
{
    Solution solution;
    std::vector<Seed> at = seeds;
    std::vector<HeldOriginTerms> held = termsAtSeeds(context, at);
    std::vector<int> assignment = assignToNearest(context, held);
    std::vector<int> before; // the assignment of the round before the last
    std::vector<Component> components(seeds.size());
    for (int round = 1; round <= context.options.maxRounds; ++round) {
        solution.rounds = round;
        const std::vector<std::vector<int>> members = membersOf(assignment, seeds.size());
        bool fitted = true;
        std::vector<char> refitted(components.size(), 0);
        for (size_t k = 0; k < components.size() && fitted; ++k) {
            Component& c = components[k];
            if (static_cast<int>(members[k].size()) < context.options.minStains) {
                fitted = false;
                break;
            }
            if (round > 1 && members[k] == c.drops) continue;
            refitted[k] = 1;
            // Warm from where the drops' flights pass the component's point best, each drop
            // weighted by its share of the component.
            const std::vector<FitDrop> own = withShares(context, held, k, members[k]);
            const WarmStart warm{at[k].position, at[k].logLaunchSpeed, held[k].changes, 0.0};
            c.fit = refitFrom(own, warm, context.noise, kAlternationIterations, context.pool);
            if (!c.fit.fitted)
                c.fit = fitOrigin(own, at[k].position, context.noise, nullptr, kAlternationIterations, context.pool);
            c.drops = members[k];
            fitted = c.fit.fitted;
        }
        solution.components = components;
        solution.assignment = assignment;
        solution.fitted = fitted;
        if (!fitted) break;
        // The terms of a component its drops left as it was stay as they were.
        at = seedsOf(context, components);
        for (size_t k = 0; k < components.size(); ++k)
            if (refitted[k])
                held[k] = termsAtOrigin(context.drops, at[k].position, at[k].logLaunchSpeed, context.noise,
                                        context.pool, &components[k].fit.changes);
        solution.terms = held;
        const std::vector<int> next = assignToNearest(context, held);
        if (next == assignment) {
            solution.settled = true;
            break;
        }
        // A few drops passing back and forth between two origins: the round before is as good a place to stop.
        if (next == before) break;
        before = assignment;
        assignment = next;
    }
    appraise(context, solution);
    return solution;
}

Solution singleSolution(const MixtureContext& context, const OriginFitResult& single)
{
    Solution solution;
    solution.components.push_back(Component{single, {}});
    solution.assignment.assign(context.drops.size(), -1);
    const RobustLoss loss;
    double outlierCorrection = 0.0;
    for (int i : context.used) {
        const double term = single.residuals[i] * single.residuals[i];
        if (term > kRejectionTerm) {
            outlierCorrection -= loss.evaluate(term).cost;
            continue;
        }
        solution.assignment[i] = 0;
        solution.components[0].drops.push_back(i);
    }
    solution.fitted = true;
    solution.settled = true;
    appraise(context, solution);
    solution.cost += outlierCorrection;
    solution.supported = true; // one origin needs no support beyond its fit
    return solution;
}

bool lowerCost(const Solution& a, const Solution& b)
{
    if (a.supported != b.supported) return a.supported;
    return a.cost < b.cost;
}

} // namespace originfit::mixture
