#include "origin/fit/OriginMixture.h"

#include "origin/fit/FitSolver.h"
#include "origin/fit/MixtureSolution.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

using namespace mixture;

// Share of the used drops fitting two origins alike above which a separation is unclear.
constexpr double kUnclearAmbiguousShare = 0.2;
// Share of the used drops the single fit down-weights above which one origin leaves a blow unexplained.
constexpr double kUnclearDownWeightedShare = 0.25;

// The centre of the launch prior the fit gives drops tied to a common launch
// speed: the noise's range, else the geometric mean of their start speeds.
double priorLogLaunchSpeed(const std::vector<FitDrop>& drops, const std::vector<int>& used, const FitNoise& noise)
{
    return solver::launchModelOf(drops, used, noise).priorCentre;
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
