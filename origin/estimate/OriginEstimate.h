// The region of origin from pairs of back-traced trajectories, on trajectory
// views: the seed of each pair's search on its straight lines, the closest
// approach of the pair, and the spread of the points found.
//
// Units: metres, radians; all geometry in single precision.
#pragma once

#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/EndCellCode.h"
#include "origin/pairs/PairSearchMemo.h"

#include <osg/Vec3f>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace origin {

// One drop as the estimate reads it.
struct DropView {
    approach::TrajectoryView trajectory;
    osg::Vec3f position; // m, the stain
    osg::Vec3f velocity; // m/s, back-trace start velocity
};

// Angle threshold (radians, single precision) from the angle field's degrees,
// formed in double precision.
float angleThreshold(float degrees);

// The point on A's straight line (through its stain along dA) nearest to B's
// straight line: the seed of the trajectory search. Parallel directions give a
// point that is not finite; the search then starts at the first segments.
osg::Vec3f seedPoint(const osg::Vec3f& pA, const osg::Vec3f& dA, const osg::Vec3f& pB, const osg::Vec3f& dB);

// The unit direction of every drop's velocity (unchanged when of length 0),
// in list order, into `directions` (emptied first).
void fillUnitDirections(const std::vector<DropView>& drops, std::vector<osg::Vec3f>& directions);

// The columns of a row searched in one call: the partners from `first` to
// `end` - 1 (an `end` past the list stops at its end; none when end <=
// first). A row searched in column ranges in increasing order gives what one
// call over the whole row gives.
struct ColumnRange {
    size_t first = 0;
    size_t end = static_cast<size_t>(-1);
};

// The points of the pairs (A, B) of one row, all to all: A the drop `a`, B
// every other drop in list order (in `columns`) whose unit direction is more than
// `threshold` (radians) away from A's; a pair counts when the closest
// approach of the trajectories succeeds with a distance above 0. Appends the
// midpoints to `points` in pair order, and the index of each pair's B in
// `drops` to `partners`. With a `memo` (begun on `drops` all to all) the
// searches go through it, and a pair skipped by the angle test is skipped
// there too. With `endCells` (and no memo) also writes the outcome of every
// pair searched, in pair order, for remakeAllToAllRow.
void searchAllToAllRow(const std::vector<DropView>& drops, const std::vector<osg::Vec3f>& unitDirections,
                       float threshold, size_t a, std::vector<osg::Vec3f>& points, std::vector<size_t>& partners,
                       PairSearchMemo* memo = nullptr, ColumnRange columns = ColumnRange(),
                       EndCellWriter* endCells = nullptr);

// The points searchAllToAllRow appended for row `a`, made again from the
// outcomes it wrote, read from `endCells` (the reader of that row's code,
// begun at the row's first column and read on in increasing column ranges):
// the same pairs in the same order, and for each pair that met the midpoint
// of its end cell, found from the start cell its seed selects. The same
// points bit for bit, at the cost of the seeds and start lookups alone.
void remakeAllToAllRow(const std::vector<DropView>& drops, const std::vector<osg::Vec3f>& unitDirections,
                       float threshold, size_t a, EndCellReader& endCells, std::vector<osg::Vec3f>& points,
                       ColumnRange columns = ColumnRange());

// The points of the pairs (A, B) of one row, side against side: A the upper
// drop `a`, B every drop of the lower side in list order (in `columns`), seeded on the
// velocities as they are. Appends to `points` in pair order, and the index of
// each pair's B in `lower` to `partners`. With a `memo` (begun side against
// side, `a` its row `row`) the searches go through it. With `endCells` (and
// no memo) also writes every pair's outcome, for remakeSidesRow.
void searchSidesRow(const DropView& a, const std::vector<DropView>& lower, std::vector<osg::Vec3f>& points,
                    std::vector<size_t>& partners, PairSearchMemo* memo = nullptr, size_t row = 0,
                    ColumnRange columns = ColumnRange(), EndCellWriter* endCells = nullptr);

// The points searchSidesRow appended for upper drop `a`, made again from the
// outcomes it wrote (as remakeAllToAllRow).
void remakeSidesRow(const DropView& a, const std::vector<DropView>& lower, EndCellReader& endCells,
                    std::vector<osg::Vec3f>& points, ColumnRange columns = ColumnRange());

// Rows of points: row r holds the points of the pairs whose first drop is
// drop r, so that the rows can be searched side by side; the estimate takes
// the points of rows 0 to rowCount - 1 in row order.
using PointRows = std::vector<std::vector<osg::Vec3f>>;
// Beside each row of points, the index of the second drop of each pair.
using PartnerRows = std::vector<std::vector<size_t>>;

// The points of the first `rowCount` rows, in row order: their sum (in single
// precision, point by point in that order), the same sum in double precision
// (which keeps the points that the single-precision sum loses once it is
// millions of times larger than a point) and their number. The number is
// 64-bit: all to all, some 46,000 drops already have more than 2³¹ pairs.
struct RowTotal {
    osg::Vec3f sum;     // m
    osg::Vec3d wideSum; // m
    int64_t count = 0;
};
RowTotal totalOf(const PointRows& rows, size_t rowCount);

// Adds the points of one row to `total`, point by point in their order (the
// step of totalOf for one row). No points leave it as it is.
void addRow(RowTotal& total, const std::vector<osg::Vec3f>& points);

// Distance (m) between the single-precision mean and the double-precision one
// beyond which the single-precision sum has lost points rather than rounded
// them. Its rounding stays below a millimetre up to about a million points
// (some 1,200 stains all to all; 0.2 mm at a quarter of a million); at ten
// million and more the sum stops taking in whole points and the mean drifts
// by centimetres to metres.
constexpr double kSumDriftLimit = 1.0e-3;

// The mean of the points: each component of the sum divided by the count in
// single precision (the count rounded to the nearest float, as an int count
// below 2³¹ always was); when that lies more than kSumDriftLimit from the mean of
// the double-precision sum, the latter, rounded to single precision. Not
// finite for no points.
osg::Vec3f meanOf(const RowTotal& total);

// Sample standard deviation (m) of the `count` points of the first
// `rowCount` rows about `mean`: squared distances in single precision,
// summed in double in row order. A single point, or none, has no spread: 0.
double sampleDeviation(const PointRows& rows, size_t rowCount, int64_t count, const osg::Vec3f& mean);

// Adds to `sum` (m², double) the squared distance of every point of one row
// from `mean`, each formed in single precision, in their order (the step of
// sampleDeviation for one row). No points leave it as it is.
void addSquaredDistances(double& sum, const std::vector<osg::Vec3f>& points, const osg::Vec3f& mean);

// The sample standard deviation (m) of `count` points whose squared
// distances from their mean add up to `squaredSum` (m²); 0 for fewer than
// two points.
double deviationOf(double squaredSum, int64_t count);

} // namespace origin
