// The seeds of the mixture's origins: the densest points of the closest
// approaches of the drops' straight start lines, and the seeds of a
// solution's own origins.
#include "origin/fit/MixtureSolution.h"

#include "origin/fit/FitStartPoints.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace originfit::mixture {
namespace {

constexpr double kSeedBandwidth = 0.15;   // m, of the mean shift over the pairs' midpoints
constexpr double kSeedMissScale = 0.10;   // m: a pair whose lines miss by this much weighs e^-1/2
constexpr size_t kSeedPairs = 6000;       // pairs of start lines behind the seeds
constexpr int kSeedStarts = 24;           // the densest cells of midpoints the mean shift starts from
constexpr int kMeanShiftSteps = 20;
constexpr double kKernelReach = 3.0;      // bandwidths beyond which a midpoint adds nothing to the density
constexpr double kMeanShiftSettle = 1e-3; // m
constexpr double kMaxSeedReach = 4.0;     // m along the start lines: farther approaches seed nothing

} // namespace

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

std::vector<Seed> seedsOf(const MixtureContext& context, const std::vector<Component>& components)
{
    std::vector<Seed> seeds;
    for (const Component& c : components) seeds.push_back(Seed{c.fit.position, logLaunchOf(context, c.fit)});
    return seeds;
}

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

} // namespace originfit::mixture
