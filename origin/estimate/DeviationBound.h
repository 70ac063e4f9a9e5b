// A lower bound on the spread of a set of points of which only a part has
// been found yet: the closest-approach points of the rows searched so far,
// while the rows still to search can only add points. It lets a search stop
// as soon as a candidate's estimate cannot come out with a smaller deviation
// than one already known.
//
// Units: metres (points), m (deviations).
#pragma once

#include <osg/Vec3d>
#include <osg/Vec3f>

#include <cstddef>
#include <vector>

namespace origin {

class DeviationBound {
public:
    // Adds the points of one row (any order of rows: the bound is the same
    // for every subset of the final points).
    void addPoints(const std::vector<osg::Vec3f>& points);

    // The number of points added.
    size_t count() const { return count_; }

    // A deviation (m) that sampleDeviation, about the mean meanOf forms,
    // cannot come below for any set of at most `maxCount` points that holds
    // the points added so far, whatever the rounding of either: the added
    // points' squared distances from their own mean (the smallest about any
    // centre), made smaller by a margin for the rounding of both sides, over
    // maxCount - 1. 0 with fewer than two points added or maxCount below
    // the count; not a number when a point is not finite (no bound).
    double lowerBound(size_t maxCount) const;

private:
    osg::Vec3d shift_;          // m, the first point: the sums are taken about it
    osg::Vec3d shiftedSum_;     // m, sum of (p - shift)
    double shiftedSquares_ = 0; // m², sum of |p - shift|²
    size_t count_ = 0;
};

// Relative margin taken off the squared sum for the single-precision terms
// of sampleDeviation: each squared distance is formed with five roundings
// (a difference per axis, its square, two additions), at most 5 · 2⁻²⁴ below
// the exact one; 2⁻¹⁶ is 51 times that.
constexpr double kSingleTermMargin = 1.0 / 65536.0;

} // namespace origin
