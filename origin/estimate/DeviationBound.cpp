#include "origin/estimate/DeviationBound.h"

#include <cmath>

namespace origin {
namespace {

constexpr double kDoubleUnit = 1.0 / 9007199254740992.0; // 2⁻⁵³, the unit roundoff of double

// The squared distance (m²) of `p` from `centre`, in double precision.
double squaredDistance(const osg::Vec3d& p, const osg::Vec3d& centre)
{
    const osg::Vec3d d = p - centre;
    return d * d;
}

} // namespace

void DeviationBound::addPoints(const std::vector<osg::Vec3f>& points)
{
    for (const osg::Vec3f& point : points) {
        const osg::Vec3d p(point);
        if (count_ == 0) shift_ = p;
        shiftedSum_ += p - shift_;
        shiftedSquares_ += squaredDistance(p, shift_);
        ++count_;
    }
}

// The bound in three margins, each well above the rounding it covers:
//  - its own sums: sum |d|² - |sum d|² / m with d = p - shift in double is
//    within (3m + 11) · 2⁻⁵³ · sum |d|² of the exact squared spread; taken off:
//    16 (m + 4) · 2⁻⁵³ of the same sum;
//  - sampleDeviation's terms: each at most 5 · 2⁻²⁴ below the exact squared
//    distance (kSingleTermMargin), and their sum in double, in any order, at
//    most (N - 1) · 2⁻⁵³ below theirs (N ≤ maxCount points; taken off:
//    8 maxCount · 2⁻⁵³);
//  - squares that fall below single precision's normal range (2⁻¹²⁶ m²)
//    lose at most 2⁻¹⁴⁷ m² a term; taken off: 2⁻¹²⁰ m² a possible point.
// What is left is at most the squared sum sampleDeviation forms, and
// maxCount - 1 at least its N - 1; division and square root round
// monotonically, so the bound never exceeds the deviation.
double DeviationBound::lowerBound(size_t maxCount) const
{
    if (count_ < 2 || maxCount < count_) return 0.0;
    const double m = static_cast<double>(count_);
    const double possible = static_cast<double>(maxCount);
    const double spread = shiftedSquares_ - (shiftedSum_ * shiftedSum_) / m;
    const double ownMargin = 16.0 * (m + 4.0) * kDoubleUnit * shiftedSquares_;
    const double termsMargin = kSingleTermMargin + 8.0 * possible * kDoubleUnit;
    const double underflowMargin = possible * std::ldexp(1.0, -120);
    const double lower = (spread - ownMargin) * (1.0 - termsMargin) - underflowMargin;
    if (std::isnan(lower)) return lower;
    if (!(lower > 0.0)) return 0.0;
    return std::sqrt(lower / (possible - 1.0));
}

} // namespace origin
