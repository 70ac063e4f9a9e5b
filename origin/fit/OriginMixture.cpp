#include "origin/fit/OriginMixture.h"

#include "origin/fit/FitSolver.h"
#include "origin/fit/FitStartPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace originfit {

const char* separationName(Separation separation)
{
    switch (separation) {
    case Separation::single: return "single";
    case Separation::separated: return "separated";
    case Separation::unclear: return "unclear";
    }
    return "single";
}

namespace {

// Levenberg-Marquardt steps of an origin's fit while assignment and fit
// alternate: the steps of a fit that could not settle in them are better
// spent on the next assignment; the answer's origins are fitted in full.
constexpr int kAlternationIterations = 15;
constexpr double kSeedBandwidth = 0.15;   // m, of the mean shift over the pairs' midpoints
constexpr double kMinShare = 0.01;        // a drop's share of an origin below which its fit leaves it out
constexpr double kSeedMissScale = 0.10;   // m: a pair whose lines miss by this much weighs e^-1/2
constexpr size_t kSeedPairs = 6000;       // pairs of start lines behind the seeds
constexpr int kSeedStarts = 24;           // the densest cells of midpoints the mean shift starts from
constexpr int kMeanShiftSteps = 20;
constexpr double kKernelReach = 3.0;      // bandwidths beyond which a midpoint adds nothing to the density
constexpr double kMeanShiftSettle = 1e-3; // m
constexpr double kMaxSeedReach = 4.0;     // m along the start lines: farther approaches seed nothing
// Share of the used drops fitting two origins alike above which a separation is unclear.
constexpr double kUnclearAmbiguousShare = 0.2;
// Share of the used drops the single fit down-weights above which one origin leaves a blow unexplained.
constexpr double kUnclearDownWeightedShare = 0.25;

const double kRejectionTerm = kRejectionResidual * kRejectionResidual;
const double kAmbiguousTerm = kHuberThreshold * kHuberThreshold;

// Where a component of a mixture sits before or after a fit: its point and
// the log of its common launch speed.
struct Seed {
    osg::Vec3d position;
    double logLaunchSpeed = 0.0;
};

// One origin while the mixture runs: its fit and its drops.
struct Component {
    OriginFitResult fit;
    std::vector<int> drops;
};

// A mixture of K origins: its components, which drop belongs to which, and its figures.
struct Solution {
    std::vector<Component> components;
    std::vector<int> assignment; // per drop: component, -1 outlier or not used
    std::vector<int> outliers;
    std::vector<HeldOriginTerms> terms; // per component, each drop's held-origin term at its fit
    int rounds = 0;
    bool settled = false;
    bool fitted = false;    // every component was fitted
    bool supported = false;
    double cost = std::numeric_limits<double>::infinity();
    int unknowns = 0;
};

// What every solution of one mixture shares.
struct MixtureContext {
    const std::vector<FitDrop>& drops;
    const std::vector<int>& used; // the drops the single fit used
    const FitNoise& noise;
    const MixtureOptions& options;
    WorkerPool* pool;
    double priorLogLaunchSpeed = 0.0; // the launch prior's centre, for an origin without a fitted launch speed
};

int freeChanges(const FitDrop& drop) { return drop.speed == SpeedSource::held ? 2 : 3; }

double logLaunchOf(const MixtureContext& context, const OriginFitResult& fit)
{
    return fit.launch.fitted ? std::log(fit.launch.speed) : context.priorLogLaunchSpeed;
}

// The centre of the launch prior the fit gives drops tied to a common launch
// speed: the noise's range, else the geometric mean of their start speeds.
double priorLogLaunchSpeed(const std::vector<FitDrop>& drops, const std::vector<int>& used, const FitNoise& noise)
{
    return solver::launchModelOf(drops, used, noise).priorCentre;
}

// The densest points of the closest approaches of the used drops' straight
// start lines, densest first: a mean shift from the densest cells of
// midpoints, each midpoint weighted by how near its lines pass.
std::vector<osg::Vec3d> densestApproaches(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    std::vector<const FlightStart*> starts;
    for (int i : used) starts.push_back(&drops[i].flight);
    struct Weighted {
        osg::Vec3d point;
        double weight;
    };
    std::vector<Weighted> points;
    for (const LineApproach& a : lineApproaches(starts, kSeedPairs)) {
        if (!(a.alongFirst > 0.0 && a.alongSecond > 0.0 && a.alongFirst < kMaxSeedReach && a.alongSecond < kMaxSeedReach))
            continue;
        const double z = a.miss / kSeedMissScale;
        points.push_back(Weighted{a.midpoint, std::exp(-0.5 * z * z)});
    }
    if (points.empty()) return {};

    // The cells of side kSeedBandwidth holding the most weight start the shift.
    std::map<std::tuple<long, long, long>, std::pair<double, osg::Vec3d>> cells;
    for (const Weighted& p : points) {
        const auto key = std::make_tuple(static_cast<long>(std::floor(p.point.x() / kSeedBandwidth)),
                                         static_cast<long>(std::floor(p.point.y() / kSeedBandwidth)),
                                         static_cast<long>(std::floor(p.point.z() / kSeedBandwidth)));
        auto& cell = cells[key];
        cell.first += p.weight;
        cell.second += p.point * p.weight;
    }
    std::vector<std::pair<double, osg::Vec3d>> heaviest;
    for (const auto& cell : cells)
        if (cell.second.first > 0.0) heaviest.push_back({cell.second.first, cell.second.second / cell.second.first});
    std::stable_sort(heaviest.begin(), heaviest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (heaviest.size() > static_cast<size_t>(kSeedStarts)) heaviest.resize(kSeedStarts);

    // The kernel is cut at kKernelReach bandwidths: the midpoints in the
    // blocks of that side around a point are all that reach it.
    const double block = kKernelReach * kSeedBandwidth;
    const auto blockOf = [&](const osg::Vec3d& p) {
        return std::make_tuple(static_cast<long>(std::floor(p.x() / block)), static_cast<long>(std::floor(p.y() / block)),
                               static_cast<long>(std::floor(p.z() / block)));
    };
    std::map<std::tuple<long, long, long>, std::vector<size_t>> blocks;
    for (size_t k = 0; k < points.size(); ++k) blocks[blockOf(points[k].point)].push_back(k);
    const double inverseTwoH2 = 1.0 / (2.0 * kSeedBandwidth * kSeedBandwidth);
    const double reach2 = block * block;
    const auto density = [&](const osg::Vec3d& x, osg::Vec3d* mean) {
        double total = 0.0;
        osg::Vec3d sum;
        const auto [bx, by, bz] = blockOf(x);
        for (long dx = -1; dx <= 1; ++dx)
            for (long dy = -1; dy <= 1; ++dy)
                for (long dz = -1; dz <= 1; ++dz) {
                    const auto found = blocks.find(std::make_tuple(bx + dx, by + dy, bz + dz));
                    if (found == blocks.end()) continue;
                    for (size_t k : found->second) {
                        const Weighted& p = points[k];
                        const double d2 = (p.point - x).length2();
                        if (d2 > reach2) continue;
                        const double w = p.weight * std::exp(-d2 * inverseTwoH2);
                        total += w;
                        sum += p.point * w;
                    }
                }
        if (mean && total > 0.0) *mean = sum / total;
        return total;
    };
    std::vector<std::pair<double, osg::Vec3d>> modes;
    for (const auto& start : heaviest) {
        osg::Vec3d x = start.second;
        for (int step = 0; step < kMeanShiftSteps; ++step) {
            osg::Vec3d next = x;
            density(x, &next);
            const double moved = (next - x).length();
            x = next;
            if (moved < kMeanShiftSettle) break;
        }
        const bool known = std::any_of(modes.begin(), modes.end(), [&](const auto& m) {
            return (m.second - x).length() < kSeedBandwidth;
        });
        if (!known) modes.push_back({density(x, nullptr), x});
    }
    std::stable_sort(modes.begin(), modes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<osg::Vec3d> seeds;
    for (const auto& m : modes) seeds.push_back(m.second);
    return seeds;
}

// The drops with only `members` usable.
std::vector<FitDrop> withOnly(const std::vector<FitDrop>& drops, const std::vector<int>& members)
{
    std::vector<FitDrop> subset = drops;
    for (FitDrop& drop : subset) drop.usable = false;
    for (int i : members) subset[static_cast<size_t>(i)].usable = drops[static_cast<size_t>(i)].usable;
    return subset;
}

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

std::vector<Seed> seedsOf(const MixtureContext& context, const std::vector<Component>& components)
{
    std::vector<Seed> seeds;
    for (const Component& c : components) seeds.push_back(Seed{c.fit.position, logLaunchOf(context, c.fit)});
    return seeds;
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

// The drops of component `k` that tell it apart from the others: all of
// them when it is the only one.
std::vector<int> decisiveDrops(const Solution& solution, size_t k)
{
    const std::vector<int>& drops = solution.components[k].drops;
    if (solution.components.size() < 2) return drops;
    std::vector<int> decisive;
    for (int i : drops)
        if (decides(solution, k, i)) decisive.push_back(i);
    return decisive;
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

// Alternates fit and assignment from `seeds` until no drop changes origin, a
// component is left with too few drops, or the round limit.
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

// The single fit as the mixture of one origin: every used drop in it but
// those whose residual lies beyond kRejectionResidual, counted as outliers.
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

// The densest seed at least kSeedBandwidth from every one of `taken`; false when none is.
bool freeSeed(const std::vector<osg::Vec3d>& densest, const std::vector<Seed>& taken, osg::Vec3d& seed)
{
    for (const osg::Vec3d& point : densest) {
        const bool near = std::any_of(taken.begin(), taken.end(),
                                      [&](const Seed& s) { return (s.position - point).length() < kSeedBandwidth; });
        if (near) continue;
        seed = point;
        return true;
    }
    return false;
}

// The best mixture of K origins from an earlier solution's origins with the
// densest free seeds added, and from the K densest seeds.
Solution bestOfOrigins(const MixtureContext& context, const Solution& fewer, const std::vector<osg::Vec3d>& densest,
                       int origins)
{
    std::vector<std::vector<Seed>> seedSets;
    std::vector<Seed> grown = seedsOf(context, fewer.components);
    osg::Vec3d extra;
    while (static_cast<int>(grown.size()) < origins && freeSeed(densest, grown, extra))
        grown.push_back(Seed{extra, context.priorLogLaunchSpeed});
    if (static_cast<int>(grown.size()) == origins) seedSets.push_back(grown);
    if (static_cast<int>(densest.size()) >= origins) {
        std::vector<Seed> top;
        for (int k = 0; k < origins; ++k) top.push_back(Seed{densest[static_cast<size_t>(k)], context.priorLogLaunchSpeed});
        const auto same = [&](const std::vector<Seed>& set) {
            return std::equal(set.begin(), set.end(), top.begin(), [](const Seed& a, const Seed& b) {
                return a.position == b.position && a.logLaunchSpeed == b.logLaunchSpeed;
            });
        };
        if (seedSets.empty() || !same(seedSets.front())) seedSets.push_back(top);
    }
    Solution best;
    for (const std::vector<Seed>& seeds : seedSets) {
        Solution candidate = alternate(context, seeds);
        if (!best.fitted || (candidate.fitted && lowerCost(candidate, best))) best = std::move(candidate);
    }
    return best;
}

// n: the residual components of the used drops across their flights (2
// each) and the priors of their changes (one per free change), so that the
// per-drop unknowns the priors pin cost nothing beyond what they gain.
double dataCount(const MixtureContext& context)
{
    double count = 0.0;
    for (int i : context.used) count += 2.0 + freeChanges(context.drops[i]);
    return count;
}

double criterionOf(const Solution& solution, double scale, double data)
{
    return solution.cost / scale + solution.unknowns * std::log(data);
}

// The drops the single fit used, in order.
std::vector<int> usedBy(const OriginFitResult& single)
{
    std::vector<int> used;
    for (size_t i = 0; i < single.residuals.size(); ++i)
        if (single.residuals[i] >= 0.0) used.push_back(static_cast<int>(i));
    return used;
}

// The candidates' scale and criteria, and the K chosen: the supported one of
// the lowest criterion, or with `fixed` the largest supported K up to it.
size_t chooseOrigins(const MixtureContext& context, const std::vector<Solution>& solutions, int fixed,
                     std::vector<MixtureCandidate>& candidates)
{
    // s: the misfit per degree of freedom of the supported solution that fits best.
    const double data = dataCount(context);
    double scale = std::numeric_limits<double>::infinity();
    for (const Solution& s : solutions)
        if (s.supported && data > s.unknowns) scale = std::min(scale, s.cost / (data - s.unknowns));
    scale = std::isfinite(scale) ? std::max(1.0, scale) : 1.0;
    size_t chosen = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < solutions.size(); ++k) {
        const Solution& s = solutions[k];
        MixtureCandidate candidate;
        candidate.origins = static_cast<int>(k + 1);
        candidate.supported = s.supported;
        candidate.cost = s.cost;
        candidate.unknowns = s.unknowns;
        candidate.criterion = criterionOf(s, scale, data);
        candidates.push_back(candidate);
        if (!s.supported) continue;
        if (fixed > 0 ? candidate.origins <= fixed : candidate.criterion < lowest) {
            lowest = candidate.criterion;
            chosen = k;
        }
    }
    return chosen;
}

// How cleanly the stains separated: one origin is unclear where the single
// fit gives up many of them (a blow left unexplained that no supported
// origin took), several where many drops fit two of them alike.
Separation separationOf(const MixtureContext& context, const OriginFitResult& single, size_t origins, int ambiguous)
{
    const double used = static_cast<double>(context.used.size());
    if (origins > 1) return ambiguous > kUnclearAmbiguousShare * used ? Separation::unclear : Separation::separated;
    if (static_cast<double>(single.downWeighted.size()) > kUnclearDownWeightedShare * used) return Separation::unclear;
    return Separation::single;
}

// The drops of the solution's origins that fit another origin nearly as well.
int ambiguousDrops(const Solution& solution)
{
    if (solution.components.size() < 2) return 0;
    int count = 0;
    for (size_t k = 0; k < solution.components.size(); ++k)
        count += static_cast<int>(solution.components[k].drops.size() - decisiveDrops(solution, k).size());
    return count;
}

// The solution's components but the one with the fewest drops that tell it apart.
std::vector<Component> withoutWeakest(const Solution& solution)
{
    size_t weakest = 0;
    size_t fewest = std::numeric_limits<size_t>::max();
    for (size_t k = 0; k < solution.components.size(); ++k) {
        const size_t decisive = decisiveDrops(solution, k).size();
        if (decisive < fewest) {
            fewest = decisive;
            weakest = k;
        }
    }
    std::vector<Component> kept;
    for (size_t k = 0; k < solution.components.size(); ++k)
        if (k != weakest) kept.push_back(solution.components[k]);
    return kept;
}

// The solutions of 1 … K origins on the drops of `context` (K up to the
// origins asked for, or the most tried when choosing; fewer where the stains
// cannot hold K origins of minStains each, and when choosing, after two K
// in a row that they do not support): K = 1 the single fit, each next one
// grown from the last supported one before it or seeded afresh.
std::vector<Solution> searchOrigins(const MixtureContext& context, const OriginFitResult& single)
{
    std::vector<Solution> solutions;
    solutions.push_back(singleSolution(context, single));
    const int fixed = context.options.origins;
    const int most = fixed > 0 ? fixed : context.options.maxOrigins;
    const std::vector<osg::Vec3d> densest = densestApproaches(context.drops, context.used);
    for (int k = 2; k <= most; ++k) {
        if (static_cast<int>(context.used.size()) < k * context.options.minStains) break;
        // The solution with one origin fewer, or the last supported one before it.
        const Solution* fewer = &solutions.front();
        for (const Solution& s : solutions)
            if (s.supported) fewer = &s;
        solutions.push_back(bestOfOrigins(context, *fewer, densest, k));
        // Choosing, two numbers of origins in a row that the stains do not support end the search.
        const size_t n = solutions.size();
        if (fixed == 0 && n >= 3 && !solutions[n - 1].supported && !solutions[n - 2].supported) break;
    }
    // An unsupported solution often holds the right origins and one more
    // that no stain needs: without its least supported origin it seeds the
    // solution of one origin fewer.
    for (size_t k = solutions.size() - 1; k >= 2; --k) {
        const Solution& more = solutions[k];
        if (!more.fitted || more.supported) continue;
        Solution pruned = alternate(context, seedsOf(context, withoutWeakest(more)));
        if (pruned.fitted && lowerCost(pruned, solutions[k - 1])) solutions[k - 1] = std::move(pruned);
    }
    return solutions;
}

// A regular sample of kMixtureSampleDrops of the used drops, on their own:
// the search's fits and assignments then run over the sample's drops alone
// rather than over every drop of the file with most of them not usable.
std::vector<FitDrop> sampleOf(const std::vector<FitDrop>& drops, const std::vector<int>& used)
{
    std::vector<FitDrop> sample;
    sample.reserve(static_cast<size_t>(kMixtureSampleDrops));
    for (size_t k = 0; k < static_cast<size_t>(kMixtureSampleDrops); ++k) {
        const size_t u = k * used.size() / static_cast<size_t>(kMixtureSampleDrops);
        sample.push_back(drops[static_cast<size_t>(used[u])]);
    }
    return sample;
}

// The origins of a solution found on a sample, carried to every drop: each
// drop assigned to them, each origin fitted cold on all of its drops from
// its point on the sample, and assigned and fitted once more.
Solution carriedToAll(const MixtureContext& context, const Solution& sampled)
{
    std::vector<Seed> seeds = seedsOf(context, sampled.components);
    MixtureOptions options = context.options;
    options.maxRounds = 2;
    const MixtureContext all{context.drops, context.used, context.noise, options, context.pool,
                             context.priorLogLaunchSpeed};
    return alternate(all, seeds);
}

// Each origin of the answer fitted as the single fit fits drops, on its own
// drops alone at their whole weight: cold from its point, with every start
// candidate and the whole schedule. With `warmFirst` (a file whose origins
// were found on a sample, where a cold fit of thousands of drops costs most
// of the mixture) a warm run from the alternation's fit of the origin (its
// point, launch speed and changes, in the basin of that minimum) comes first,
// and the cold fit only where it does not converge. The origin's fit is kept
// as it was where neither finds a fit.
void fitInFull(const MixtureContext& context, Solution& answer, bool warmFirst)
{
    for (Component& c : answer.components) {
        const std::vector<FitDrop> own = withOnly(context.drops, c.drops);
        OriginFitResult full;
        if (warmFirst) {
            const WarmStart warm{c.fit.position, logLaunchOf(context, c.fit), c.fit.changes, 0.0};
            full = refitFrom(own, warm, context.noise, kMaxIterations, context.pool);
        }
        if (full.termination != FitTermination::converged)
            full = fitOrigin(own, c.fit.position, context.noise, nullptr, kMaxIterations, context.pool);
        if (full.fitted) c.fit = std::move(full);
    }
}

} // namespace

OriginMixtureResult fitOriginMixture(const std::vector<FitDrop>& drops, const OriginFitResult& single,
                                     const FitNoise& noise, const MixtureOptions& options, WorkerPool* pool)
{
    OriginMixtureResult result;
    result.assignment.assign(drops.size(), -1);
    if (!single.fitted || single.residuals.size() != drops.size()) return result;
    const std::vector<int> used = usedBy(single);
    const MixtureContext context{drops, used, noise, options, pool, priorLogLaunchSpeed(drops, used, noise)};

    std::vector<Solution> solutions;
    std::vector<MixtureCandidate> candidates;
    size_t chosen = 0;
    const bool sampled = used.size() > static_cast<size_t>(kMixtureSampleDrops);
    if (sampled) {
        // K and the origins from a sample; the origins then fitted on every drop.
        const std::vector<FitDrop> sample = sampleOf(drops, used);
        const OriginFitResult sampleSingle = fitOrigin(sample, single.position, noise, nullptr, kMaxIterations, pool);
        if (sampleSingle.fitted) {
            const std::vector<int> sampleUsed = usedBy(sampleSingle);
            const MixtureContext onSample{sample, sampleUsed, noise, options, pool, context.priorLogLaunchSpeed};
            solutions = searchOrigins(onSample, sampleSingle);
            chosen = chooseOrigins(onSample, solutions, options.origins, candidates);
        }
        Solution answer = chosen == 0 ? singleSolution(context, single) : carriedToAll(context, solutions[chosen]);
        if (!answer.supported) {
            answer = singleSolution(context, single);
            chosen = 0;
        }
        solutions.assign(1, std::move(answer));
    } else {
        solutions = searchOrigins(context, single);
        chosen = chooseOrigins(context, solutions, options.origins, candidates);
        std::vector<Solution> kept;
        kept.push_back(std::move(solutions[chosen]));
        solutions = std::move(kept);
    }
    Solution& answer = solutions.front();
    if (answer.components.size() > 1) fitInFull(context, answer, sampled);

    // The origins, most drops first.
    std::vector<size_t> order(answer.components.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::vector<int>& da = answer.components[a].drops;
        const std::vector<int>& db = answer.components[b].drops;
        if (da.size() != db.size()) return da.size() > db.size();
        return !da.empty() && !db.empty() && da.front() < db.front();
    });
    std::vector<int> renumbered(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        renumbered[order[k]] = static_cast<int>(k);
        result.origins.push_back(MixtureOrigin{answer.components[order[k]].fit, answer.components[order[k]].drops});
    }
    for (size_t i = 0; i < drops.size(); ++i)
        if (answer.assignment[i] >= 0) result.assignment[i] = renumbered[static_cast<size_t>(answer.assignment[i])];
    result.fitted = true;
    result.outliers = answer.outliers;
    result.candidates = candidates;
    result.askedOrigins = options.origins;
    result.chosenOrigins = static_cast<int>(result.origins.size());
    result.rounds = answer.rounds;
    result.settled = answer.settled;
    result.ambiguousDrops = ambiguousDrops(answer);
    result.separation = separationOf(context, single, result.origins.size(), result.ambiguousDrops);
    return result;
}

} // namespace originfit
