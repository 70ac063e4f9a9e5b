#include "origin/estimate/OriginEstimate.h"

#include "origin/pairs/CosineBound.h"

#include <osg/Math>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace origin {
namespace {

osg::Vec3f unitOrUnchanged(osg::Vec3f v)
{
    v.normalize();
    return v;
}

// Refines the seed on the trajectories (through the memo as the pair
// (row, partner) when there is one) and collects the point, and `partner`
// (the index of B), when the search succeeds with a distance above 0. With
// `endCells` (never beside a memo) writes the outcome: missed, or the end
// cell as offsets from the start cell.
void collectIntersection(const DropView& a, const DropView& b, size_t row, size_t partner, osg::Vec3f seed,
                         std::vector<osg::Vec3f>& points, std::vector<size_t>& partners, PairSearchMemo* memo,
                         EndCellWriter* endCells)
{
    assert(!(memo && endCells) && "a search through the memo gives no cells");
    approach::SearchCells cells;
    const float distance = memo ? memo->search(row, partner, seed)
                                : approach::trajectoryIntersection(a.trajectory, b.trajectory, seed, nullptr,
                                                                   endCells ? &cells : nullptr);
    if (!(distance > 0.0f)) {
        if (endCells) endCells->putMissed();
        return;
    }
    if (endCells) endCells->putMet(cells.endA - cells.startA, cells.endB - cells.startB);
    points.push_back(seed);
    partners.push_back(partner);
}

// The point of a pair collectIntersection collected, made again from the
// outcome it wrote: nothing for a pair that missed, else the midpoint of the
// end cell, offset from the start cell that `seed` selects (a pair that met
// has trajectories of two points or more).
void remakeIntersection(const DropView& a, const DropView& b, const osg::Vec3f& seed, EndCellReader& endCells,
                        std::vector<osg::Vec3f>& points)
{
    const EndCellOffsets outcome = endCells.next();
    if (!outcome.met) return;
    int startA = 0;
    int startB = 0;
    approach::startSegments(a.trajectory, b.trajectory, seed, startA, startB);
    points.push_back(
        approach::cellMidpoint(a.trajectory, b.trajectory, startA + outcome.offsetA, startB + outcome.offsetB));
}

// The pairs of row `a` all to all in `columns`, in pair order: pair(b, seed)
// for every B more than the threshold (its cosine bound `bound`) away from
// A, skipped(b) for every other B.
template <class Pair, class Skipped>
void forEachAllToAllPair(const std::vector<DropView>& drops, const std::vector<osg::Vec3f>& unitDirections,
                         float threshold, size_t a, ColumnRange columns, Pair&& pair, Skipped&& skipped)
{
    const osg::Vec3f& uA = unitDirections[a];
    const float bound = cosineBoundForRows(threshold);
    const size_t end = std::min(columns.end, drops.size());
    for (size_t b = columns.first; b < end; ++b) {
        if (a == b) continue;
        const osg::Vec3f& uB = unitDirections[b];
        const float cosine = uA * uB;
        if (!angleAbove(cosine, bound)) {
            skipped(b);
            continue;
        }
        pair(b, seedPoint(drops[a].position, uA, drops[b].position, uB));
    }
}

// The pairs of upper drop `a` against the lower side in `columns`, in pair
// order: pair(k, seed) for every lower drop k.
template <class Pair>
void forEachSidesPair(const DropView& a, const std::vector<DropView>& lower, ColumnRange columns, Pair&& pair)
{
    const size_t end = std::min(columns.end, lower.size());
    for (size_t k = columns.first; k < end; ++k) {
        const DropView& b = lower[k];
        pair(k, seedPoint(a.position, a.velocity, b.position, b.velocity));
    }
}

} // namespace

float angleThreshold(float degrees) { return static_cast<float>(static_cast<double>(degrees) * osg::PI / 180.0); }

osg::Vec3f seedPoint(const osg::Vec3f& pA, const osg::Vec3f& dA, const osg::Vec3f& pB, const osg::Vec3f& dB)
{
    osg::Vec3f onA;
    osg::Vec3f onB;
    closestLinePoints(pA, dA, pB, dB, onA, onB);
    return onA;
}

void fillUnitDirections(const std::vector<DropView>& drops, std::vector<osg::Vec3f>& directions)
{
    directions.clear();
    for (const DropView& drop : drops) directions.push_back(unitOrUnchanged(drop.velocity));
}

void searchAllToAllRow(const std::vector<DropView>& drops, const std::vector<osg::Vec3f>& unitDirections,
                       float threshold, size_t a, std::vector<osg::Vec3f>& points, std::vector<size_t>& partners,
                       PairSearchMemo* memo, ColumnRange columns, EndCellWriter* endCells)
{
    forEachAllToAllPair(
        drops, unitDirections, threshold, a, columns,
        [&](size_t b, const osg::Vec3f& seed) {
            collectIntersection(drops[a], drops[b], a, b, seed, points, partners, memo, endCells);
        },
        [&](size_t b) {
            if (memo) memo->skip(a, b);
        });
}

void remakeAllToAllRow(const std::vector<DropView>& drops, const std::vector<osg::Vec3f>& unitDirections,
                       float threshold, size_t a, EndCellReader& endCells, std::vector<osg::Vec3f>& points,
                       ColumnRange columns)
{
    forEachAllToAllPair(
        drops, unitDirections, threshold, a, columns,
        [&](size_t b, const osg::Vec3f& seed) { remakeIntersection(drops[a], drops[b], seed, endCells, points); },
        [](size_t) {});
}

void searchSidesRow(const DropView& a, const std::vector<DropView>& lower, std::vector<osg::Vec3f>& points,
                    std::vector<size_t>& partners, PairSearchMemo* memo, size_t row, ColumnRange columns,
                    EndCellWriter* endCells)
{
    forEachSidesPair(a, lower, columns, [&](size_t k, const osg::Vec3f& seed) {
        collectIntersection(a, lower[k], row, k, seed, points, partners, memo, endCells);
    });
}

void remakeSidesRow(const DropView& a, const std::vector<DropView>& lower, EndCellReader& endCells,
                    std::vector<osg::Vec3f>& points, ColumnRange columns)
{
    forEachSidesPair(a, lower, columns,
                     [&](size_t k, const osg::Vec3f& seed) { remakeIntersection(a, lower[k], seed, endCells, points); });
}

void addRow(RowTotal& total, const std::vector<osg::Vec3f>& points)
{
    for (const osg::Vec3f& point : points) {
        total.sum += point;
        total.wideSum += osg::Vec3d(point);
    }
    total.count += static_cast<int64_t>(points.size());
}

RowTotal totalOf(const PointRows& rows, size_t rowCount)
{
    RowTotal total;
    total.sum.set(0.0f, 0.0f, 0.0f);
    for (size_t row = 0; row < rowCount; ++row) addRow(total, rows[row]);
    return total;
}

osg::Vec3f meanOf(const RowTotal& total)
{
    const float n = static_cast<float>(total.count);
    const osg::Vec3f single(total.sum.x() / n, total.sum.y() / n, total.sum.z() / n);
    const osg::Vec3d wide = total.wideSum / static_cast<double>(total.count);
    // Also keeps the single-precision mean when either is not finite.
    if (!((osg::Vec3d(single) - wide).length() > kSumDriftLimit)) return single;
    return osg::Vec3f(wide);
}

void addSquaredDistances(double& sum, const std::vector<osg::Vec3f>& points, const osg::Vec3f& mean)
{
    for (const osg::Vec3f& p : points) {
        const float dx = p.x() - mean.x();
        const float dy = p.y() - mean.y();
        const float dz = p.z() - mean.z();
        sum += static_cast<double>(dx * dx + dy * dy + dz * dz);
    }
}

double deviationOf(double squaredSum, int64_t count)
{
    if (count < 2) return 0.0;
    return std::sqrt(squaredSum / static_cast<double>(count - 1));
}

double sampleDeviation(const PointRows& rows, size_t rowCount, int64_t count, const osg::Vec3f& mean)
{
    if (count < 2) return 0.0;
    double sum = 0.0;
    for (size_t row = 0; row < rowCount; ++row) addSquaredDistances(sum, rows[row], mean);
    return deviationOf(sum, count);
}

} // namespace origin
