/*
 * Turns straight lines, each through a start's position along its velocity, into a first guess of
 * where the flights began. lineApproaches solves pairs of lines for their nearest points, and
 * medianOfLineApproaches takes the per-axis median of the resulting midpoints. With no usable pair
 * it falls back to nearestToStartLines, which solves for all lines together and itself falls back
 * to the mean position.
 */
#include "origin/fit/FitStartPoints.h"

#include "origin/estimate/StraightLineEstimate.h"

#include <algorithm>
#include <cmath>

namespace originfit {
namespace {

constexpr size_t kMaxMedianPairs = 20000;   // pairs of start lines behind the median
constexpr double kMedianPairCosine = 0.985; // cos 10°: pairs closer in direction pin no point

} // namespace

osg::Vec3d nearestToStartLines(const std::vector<const FlightStart*>& starts)
{
    std::vector<StraightBackLine> lines;
    lines.reserve(starts.size());
    osg::Vec3d mean;
    for (const FlightStart* start : starts) {
        lines.push_back(StraightBackLine{start->position, start->velocity});
        mean += start->position / static_cast<double>(starts.size());
    }
    const StraightLineEstimate straight = estimateStraightLineOrigin(lines);
    return straight.found ? straight.position : mean;
}

std::vector<LineApproach> lineApproaches(const std::vector<const FlightStart*>& starts, size_t maxPairs)
{
    const size_t n = starts.size();
    std::vector<LineApproach> approaches;
    if (n < 2) return approaches;
    const size_t pairs = n * (n - 1) / 2;
    // Integer division: 300 starts give 44850 pairs, and against 20000 a stride of 2, so 22425 are
    // visited; the sample can exceed maxPairs but stays below twice it. The inner max keeps a
    // maxPairs of zero from dividing by zero.
    const size_t stride = std::max<size_t>(1, pairs / std::max<size_t>(1, maxPairs));
    size_t pair = 0;
    for (size_t a = 0; a < n; ++a) {
        for (size_t b = a + 1; b < n; ++b, ++pair) {
            if (pair % stride != 0) continue;
            const FlightStart& fa = *starts[a];
            const FlightStart& fb = *starts[b];
            osg::Vec3d da = fa.velocity;
            osg::Vec3d db = fb.velocity;
            da.normalize();
            db.normalize();
            const double c = da * db;
            // Written negated so that a NaN cosine is skipped too; the absolute value also drops
            // opposite directions. It keeps den below at no less than about 0.03.
            if (!(std::fabs(c) < kMedianPairCosine)) continue;
            const osg::Vec3d w = fa.position - fb.position;
            const double d = da * w;
            const double e = db * w;
            const double den = 1.0 - c * c;
            // Signed distances along the unit directions. Lines from (0,0,0) along x and from
            // (1,1,0) along y give c = 0, d = e = -1, hence s = 1, t = -1 and both points at
            // (1,0,0).
            const double s = (c * e - d) / den;
            const double t = (e - c * d) / den;
            // The midpoint summed in this order: the fit's median start depends on its bits.
            const osg::Vec3d mid = (fa.position + da * s + fb.position + db * t) * 0.5;
            const double miss = (fa.position + da * s - (fb.position + db * t)).length();
            approaches.push_back(LineApproach{mid, miss, a, b, s, t});
        }
    }
    return approaches;
}

osg::Vec3d medianOfLineApproaches(const std::vector<const FlightStart*>& starts)
{
    std::vector<double> coordinates[3];
    for (const LineApproach& approach : lineApproaches(starts, kMaxMedianPairs))
        for (int k = 0; k < 3; ++k) coordinates[k].push_back(approach.midpoint[k]);
    if (coordinates[0].empty()) return nearestToStartLines(starts);
    osg::Vec3d median;
    for (int k = 0; k < 3; ++k) {
        std::vector<double>& values = coordinates[k];
        // A partial sort is enough for the middle element; of four values it takes index 2, the
        // upper of the middle two.
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        median[k] = values[values.size() / 2];
    }
    return median;
}

} // namespace originfit
