// Where two back-traced trajectories come closest: closest points of lines and
// the local descent over segment pairs.
#pragma once

#include "origin/pairs/DescentLog.h"

#include <osg/Array>
#include <osg/Vec3f>

#include <cstddef>
#include <cstdint>
#include <vector>

// The point c1 of line 1 (through p1 along d1) nearest to line 2, and the point
// c2 of line 2 nearest to line 1: c1 = p1 + s d1, c2 = p2 + t d2. The lines
// are infinite, so the points may lie outside the segments that define them.
// Parallel lines, or a direction of zero length, give points that are not
// finite. Inline: the search evaluates it for every cell it visits.
inline void closestLinePoints(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2, const osg::Vec3f& d2,
                              osg::Vec3f& c1, osg::Vec3f& c2)
{
    const osg::Vec3f w = p1 - p2;
    const float a = d1 * d1;
    const float b = d1 * d2;
    const float c = d2 * d2;
    const float d = d1 * w;
    const float e = d2 * w;
    const float den = a * c - b * b;
    const float s = (b * e - c * d) / den;
    const float t = (a * e - b * d) / den;
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

// The midpoint (m) of the closest approach of line 1 (through p1 along d1)
// and line 2: halfway between the points closestLinePoints finds. Parallel
// lines, or a direction of zero length, give a point that is not finite.
inline osg::Vec3f closestLineMidpoint(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2,
                                      const osg::Vec3f& d2)
{
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(p1, d1, p2, d2, c1, c2);
    return (c1 + c2) * 0.5f;
}

namespace approach {

// Squared distance (m²) that stands for "no result"; a true squared distance
// this large or larger is never preferred to it.
constexpr float kNoResult = 100000.0f;

// The start segment of a trajectory for a seed at distance `reach` (m) from the
// first drop's stain: walking k = 1, 2, ... and summing the lengths of the
// segments k - 1, the first k whose sum exceeds the reach gives segment k - 1;
// 0 when the sum never does. The walk as it reads, point by point.
int walkStartSegment(const osg::Vec3Array& points, float reach);

// The same start segment, looked up in the running sums of a trajectory (its
// entry k - 1 holds the sum after segment k - 1; entries from
// `firstNotANumber` on are not numbers and never exceed the reach). Equal to
// walkStartSegment on the points the sums were made from.
int lookUpStartSegment(const std::vector<float>& cumulativeLengths, size_t firstNotANumber, float reach);
int lookUpStartSegment(const float* sums, size_t firstNotANumber, float reach);

struct SegmentTable;

// A back-traced trajectory as the search reads it: its points, stain first,
// their running path lengths, and optionally its segments in columns (made
// from the same points; the vector paths of the search read them, and make
// them for the search when they are missing). Views only; the arrays stay
// the owner's.
struct TrajectoryView {
    const osg::Vec3f* points = nullptr; // m
    size_t pointCount = 0;
    const float* pathSums = nullptr;    // m, entry k - 1: sum of the lengths of segments 0 to k - 1
    size_t firstNotANumber = 0;         // index of the first sum that is not a number; their count when none
    const SegmentTable* segments = nullptr;
};

// The view of `points` and their running sums.
TrajectoryView viewOf(const osg::Vec3Array& points, const std::vector<float>& pathSums, size_t firstNotANumber);

// Squared distance (m²) between the line through segment i of `a` and the
// line through segment j of `b`; kNoResult when either index names no
// segment. Parallel segments give a value that is not a number.
float segmentDistanceSquared(const TrajectoryView& a, const TrajectoryView& b, int i, int j);

// Closest approach of the two trajectories, found by a local descent over
// segment pairs from the start segments that the seed `point` selects (its
// distance from a's stain looked up in each trajectory's running sums). On
// success returns the distance (m, >= 0) and sets `point` to the midpoint of
// the closest points of the final pair's lines; -1 and `point` unchanged when
// either trajectory has fewer than two points or no segment pair near the
// start is below kNoResult. The cells are evaluated on the path
// approach::cellPath() names; every path gives the same result.
//
// With a `footprint`, also says what the result depends on besides the seed:
// a search from the same seed on trajectories whose start segments are the
// same and whose points agree up to the footprint's gives the same result.
//
// With `cells`, also gives the cells the search started from and, on
// success, the cell it ended in (the point is cellMidpoint of that cell, bit
// for bit); untouched when either trajectory has fewer than two points, the
// end cell untouched on failure.
struct SearchFootprint;
struct SearchCells;
float trajectoryIntersection(const TrajectoryView& a, const TrajectoryView& b, osg::Vec3f& point,
                             SearchFootprint* footprint = nullptr, SearchCells* cells = nullptr);

// The start and end cells of a search, each a segment of the first
// trajectory and a segment of the second.
struct SearchCells {
    int startA = 0;
    int startB = 0;
    int endA = 0;
    int endB = 0;
};

// The midpoint of the closest points of the lines through segment i of `a`
// and segment j of `b` (both valid segments): the point of a search that
// ends in cell (i, j). Not finite for parallel segments.
osg::Vec3f cellMidpoint(const TrajectoryView& a, const TrajectoryView& b, int i, int j);

// What a search depended on besides its seed: the segments its two start
// lookups gave, and the highest index of each trajectory's points that the
// descent read or whose presence decided a cell. kWholePath: the search
// depended on the whole array, its length included (a cell past the end, a
// trajectory of fewer than two points). The seed itself counts only through
// the start segments (and as the point left unchanged when the search fails).
// `moves`: the descent's walk from the start cell, for resumeSearch.
struct SearchFootprint {
    static constexpr uint32_t kWholePath = 0xfffffffeu;
    int startA = 0;
    int startB = 0;
    uint32_t lastPointA = 0;
    uint32_t lastPointB = 0;
    DescentLog moves;
};

// The start segments of a search from `point` on the two trajectories (each
// of at least two points): the lookups of the reach |point - stain of a| in
// each one's running sums.
void startSegments(const TrajectoryView& a, const TrajectoryView& b, const osg::Vec3f& point, int& startA, int& startB);

// trajectoryIntersection with its start segments already looked up (both
// trajectories of at least two points): the descent from cell (startA,
// startB), its footprint written afresh. `point` is only set on success.
float searchFromStart(const TrajectoryView& a, const TrajectoryView& b, int startA, int startB, osg::Vec3f& point,
                      SearchFootprint& footprint);

// Whether a search with footprint `kept` gives the same result on
// trajectories whose leading stableA and stableB points are the points it
// was made on (0xffffffff: the whole trajectory, its length included) and
// whose start segments are the kept ones.
bool keptSearchHolds(const SearchFootprint& kept, uint32_t stableA, uint32_t stableB);

// The search of footprint `kept` done again on trajectories a and b whose
// start segments are the kept ones and whose leading stableA and stableB
// points are the points it was made on (0xffffffff: all of them, their count
// included), both of at least two points: the kept walk is followed up to its
// first centre whose neighbourhood reads a point past a stable part or
// depends on where a trajectory ends (or to the end of its log), and the
// descent goes on from there. The same walk as a search from the start cell,
// so the same distance and point bit for bit; `kept` becomes the new
// search's footprint. `point` is only set on success. `movesTakenOver`: the
// kept moves followed (0: the search started afresh at its start cell).
float resumeSearch(const TrajectoryView& a, const TrajectoryView& b, osg::Vec3f& point, SearchFootprint& kept,
                   uint32_t stableA, uint32_t stableB, uint32_t& movesTakenOver);

} // namespace approach
