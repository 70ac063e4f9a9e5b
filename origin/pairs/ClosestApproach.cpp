// Closest approach of two trajectories: the lines through their segments and
// the local descent over segment pairs. All arithmetic is in single precision.
#include "origin/pairs/ClosestApproach.h"

#include "origin/pairs/CellPath.h"
#include "origin/pairs/NeighbourhoodKernel.h"
#include "origin/pairs/SegmentTable.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace approach {

int walkStartSegment(const osg::Vec3Array& points, float reach)
{
    float travelled = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) {
        travelled += (points[k] - points[k - 1]).length();
        if (travelled > reach) return static_cast<int>(k) - 1;
    }
    return 0;
}

int lookUpStartSegment(const float* sums, size_t firstNotANumber, float reach)
{
    // The sums never fall before the first that is not a number, so the sums
    // not above the reach come first and the first one above it is found by
    // bisection: the range that holds it halves with a selection, not a
    // branch, as the processor cannot predict which half it is. A reach that
    // is not a number is above no sum.
    if (firstNotANumber == 0) return 0;
    const float* base = sums; // the first sum above the reach is base[0] to base[length]
    size_t length = firstNotANumber;
    while (length > 1) {
        const size_t half = length / 2;
        base = reach < base[half] ? base : base + half;
        length -= half;
    }
    const size_t above = static_cast<size_t>(base - sums) + (reach < *base ? 0 : 1);
    if (above == firstNotANumber) return 0;
    return static_cast<int>(above);
}

int lookUpStartSegment(const std::vector<float>& cumulativeLengths, size_t firstNotANumber, float reach)
{
    return lookUpStartSegment(cumulativeLengths.data(), firstNotANumber, reach);
}

} // namespace approach

namespace {

// The lines through one segment of each trajectory, as one cell of the search
// sees them.
struct Segments {
    const osg::Vec3f* points = nullptr;
    int segmentCount = 0; // points - 1; valid segment indices are 0 to segmentCount - 1

    explicit Segments(const approach::TrajectoryView& view)
        : points(view.pointCount == 0 ? nullptr : view.points), segmentCount(static_cast<int>(view.pointCount) - 1)
    {
    }
    bool hasSegment(int index) const { return index >= 0 && index < segmentCount; }
};

// Squared distance (m²) of the lines through segment i of `a` and segment j of
// `b`; approach::kNoResult when either index names no segment.
inline float cellDistanceSquared(const Segments& a, const Segments& b, int i, int j)
{
    if (!a.hasSegment(i) || !b.hasSegment(j)) return approach::kNoResult;
    const osg::Vec3f& a0 = a.points[i];
    const osg::Vec3f& b0 = b.points[j];
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a0, a.points[i + 1] - a0, b0, b.points[j + 1] - b0, c1, c2);
    return (c1 - c2).length2();
}

// The neighbourhood's order and the selection are the vector paths' own
// (origin/pairs/NeighbourhoodKernel.h), so that every path compares the same cells.
using approach::kNeighbourCount;
using approach::kStepI;
using approach::kStepJ;
using approach::selectNeighbour;
static_assert(approach::kCellNoResult == approach::kNoResult, "one value stands for no result");

// The neighbour with offset (di, dj) from the centre; -1 when there is none.
constexpr int neighbourAt(int di, int dj)
{
    for (int n = 0; n < kNeighbourCount; ++n)
        if (kStepI[n] == di && kStepJ[n] == dj) return n;
    return -1;
}

// After a move to neighbour m, the old neighbour that is now neighbour n
// (whose value is known), or -1 for one of the three new cells.
struct CarriedNeighbours {
    int from[kNeighbourCount][kNeighbourCount] = {};
    constexpr CarriedNeighbours()
    {
        for (int m = 0; m < kNeighbourCount; ++m)
            for (int n = 0; n < kNeighbourCount; ++n) from[m][n] = neighbourAt(kStepI[m] + kStepI[n], kStepJ[m] + kStepJ[n]);
    }
};
constexpr CarriedNeighbours kCarried;
static_assert(kCarried.from[1][0] == 1 && kCarried.from[1][4] == 0 && kCarried.from[2][5] == 0,
              "a move keeps the old centre as a neighbour");

// The value of neighbour N of the new centre (i, j) after a move to old
// neighbour Move: carried over when the cell was in the old neighbourhood,
// else evaluated.
template <int Move, int N>
inline float neighbourAfterMove(const float (&values)[kNeighbourCount], const Segments& a,
                                const Segments& b, int i, int j)
{
    constexpr int carried = kCarried.from[Move][N];
    if constexpr (carried >= 0) return values[carried];
    else return cellDistanceSquared(a, b, i + kStepI[N], j + kStepJ[N]);
}

// The seven values of the neighbourhood after a move to old neighbour Move,
// neighbour by neighbour, expanded at compile time.
template <int Move, int... N>
inline void moveNeighbourhood(float (&values)[kNeighbourCount], const Segments& a, const Segments& b,
                              int i, int j, std::integer_sequence<int, N...>)
{
    const float next[kNeighbourCount] = {neighbourAfterMove<Move, N>(values, a, b, i, j)...};
    std::copy(next, next + kNeighbourCount, values);
}

// Moves the centre (i, j) to its neighbour `selected` (1 to 6) and brings
// `values` to the new neighbourhood: four cells carried over, three evaluated.
inline void moveCentre(int selected, int& i, int& j, float (&values)[kNeighbourCount], const Segments& a,
                       const Segments& b)
{
    i += kStepI[selected];
    j += kStepJ[selected];
    constexpr auto all = std::make_integer_sequence<int, kNeighbourCount>();
    switch (selected) {
    case 1: moveNeighbourhood<1>(values, a, b, i, j, all); return;
    case 2: moveNeighbourhood<2>(values, a, b, i, j, all); return;
    case 3: moveNeighbourhood<3>(values, a, b, i, j, all); return;
    case 4: moveNeighbourhood<4>(values, a, b, i, j, all); return;
    case 5: moveNeighbourhood<5>(values, a, b, i, j, all); return;
    case 6: moveNeighbourhood<6>(values, a, b, i, j, all); return;
    default: assert(false && "the centre moves to one of its six neighbours"); return;
    }
}

} // namespace

namespace approach {

TrajectoryView viewOf(const osg::Vec3Array& points, const std::vector<float>& pathSums, size_t firstNotANumber)
{
    TrajectoryView view;
    view.points = points.empty() ? nullptr : &points.front();
    view.pointCount = points.size();
    view.pathSums = pathSums.empty() ? nullptr : pathSums.data();
    view.firstNotANumber = firstNotANumber;
    return view;
}

float segmentDistanceSquared(const TrajectoryView& a, const TrajectoryView& b, int i, int j)
{
    return cellDistanceSquared(Segments(a), Segments(b), i, j);
}

osg::Vec3f cellMidpoint(const TrajectoryView& a, const TrajectoryView& b, int i, int j)
{
    const osg::Vec3f& a0 = a.points[i];
    const osg::Vec3f& b0 = b.points[j];
    return closestLineMidpoint(a0, a.points[i + 1] - a0, b0, b.points[j + 1] - b0);
}

void startSegments(const TrajectoryView& a, const TrajectoryView& b, const osg::Vec3f& point, int& startA, int& startB)
{
    const float reach = (point - a.points[0]).length();
    startA = lookUpStartSegment(a.pathSums, a.firstNotANumber, reach);
    startB = lookUpStartSegment(b.pathSums, b.firstNotANumber, reach);
}

namespace {

// The highest point a descent whose centres reached segment `lastCentre`
// depended on: the far point of the neighbour cell after it, or the whole
// trajectory when that cell lies past its end (its value then depends on the
// trajectory's length).
uint32_t lastPointOfDescent(int lastCentre, const Segments& segments)
{
    if (lastCentre + 1 >= segments.segmentCount) return SearchFootprint::kWholePath;
    return static_cast<uint32_t>(lastCentre + 2);
}

// Where a descent stands: its centre, and the highest centre indices of the
// walk that led there (the centre included).
struct Walk {
    int i = 0;
    int j = 0;
    int highestI = 0;
    int highestJ = 0;
};

Walk walkAtStart(int startA, int startB) { return {startA, startB, startA, startB}; }

// Moves the walk to neighbour `selected` (1 to 6) of its centre.
void stepWalk(Walk& walk, int selected)
{
    walk.i += kStepI[selected];
    walk.j += kStepJ[selected];
    walk.highestI = std::max(walk.highestI, walk.i);
    walk.highestJ = std::max(walk.highestJ, walk.j);
}

// Whether the neighbourhood of centre (i, j) is the same on trajectories
// whose leading stableA and stableB points are unchanged: it reads points
// i - 1 to i + 2 of a (j - 1 to j + 2 of b), and whether segment i + 1
// (j + 1) exists depends on a's (b's) length unless point i + 2 (j + 2) is
// among the unchanged ones.
bool neighbourhoodIsStable(const Walk& walk, uint32_t stableA, uint32_t stableB)
{
    assert(walk.i >= 0 && walk.j >= 0 && "a descent's centres are cells of both trajectories");
    return static_cast<uint32_t>(walk.i) + 2 < stableA && static_cast<uint32_t>(walk.j) + 2 < stableB;
}

// Follows the logged moves of `kept` from its start cell while the centre's
// neighbourhood is stable (see neighbourhoodIsStable): the walk stops at the
// first centre whose neighbourhood is not, or after the last logged move.
// `followed`: the moves made.
Walk followStableMoves(const SearchFootprint& kept, uint32_t stableA, uint32_t stableB, uint32_t& followed)
{
    Walk walk = walkAtStart(kept.startA, kept.startB);
    DescentLogReader moves(kept.moves);
    followed = 0;
    while (neighbourhoodIsStable(walk, stableA, stableB)) {
        const int neighbour = moves.next();
        if (neighbour == 0) break;
        stepWalk(walk, neighbour);
        ++followed;
    }
    return walk;
}

// descendFrom on the scalar path: three cells evaluated a move, four carried
// over.
template <bool Track>
float descendFromInScalars(const TrajectoryView& a, const TrajectoryView& b, Walk walk, osg::Vec3f& point,
                           SearchFootprint* footprint, SearchCells* searchCells)
{
    noteCellPathRan(CellPath::Scalar);
    int i = walk.i;
    int j = walk.j;
    const Segments sa(a);
    const Segments sb(b);
    float values[kNeighbourCount];
    for (int n = 0; n < kNeighbourCount; ++n) values[n] = cellDistanceSquared(sa, sb, i + kStepI[n], j + kStepJ[n]);

    // Each move lowers the centre's value strictly, so the descent ends
    // within moveBound moves; one that does not stops with a message.
    const unsigned long long moveBound = cells::descentMoveBound(sa.segmentCount, sb.segmentCount);
    unsigned long long movesTaken = 0;
    int selected = 0;
    for (;;) {
        selected = selectNeighbour(values);
        if (selected <= 0) break;
        if (++movesTaken > moveBound) cells::descentDidNotEnd(CellPath::Scalar, i, j, sa.segmentCount, sb.segmentCount);
        moveCentre(selected, i, j, values, sa, sb);
        if constexpr (Track) {
            walk.highestI = std::max(walk.highestI, i);
            walk.highestJ = std::max(walk.highestJ, j);
            footprint->moves.append(selected);
        }
    }
    if constexpr (Track) {
        footprint->lastPointA = lastPointOfDescent(walk.highestI, sa);
        footprint->lastPointB = lastPointOfDescent(walk.highestJ, sb);
    }
    if (selected < 0) return -1.0f;
    point = cellMidpoint(a, b, i, j);
    if (searchCells) {
        searchCells->endA = i;
        searchCells->endB = j;
    }
    return std::sqrt(values[0]);
}

// The columns of a view's segments: its own table, or `scratch` filled from
// its points when it has none.
SegmentColumns columnsOf(const TrajectoryView& view, SegmentTable& scratch)
{
    if (view.segments) return view.segments->columns();
    scratch.assign(view.points, view.pointCount);
    return scratch.columns();
}

// cellMidpoint of cell (i, j), both valid, read from the columns: their start
// points and directions are the floats the points give (p[k] and
// p[k+1] - p[k]), so the point has the same bits, and it comes from memory
// the descent has just read instead of the trajectories' points, which a
// large estimate finds out of the cache.
osg::Vec3f midpointFromColumns(const SegmentColumns& a, const SegmentColumns& b, int i, int j)
{
    using C = SegmentColumns;
    const osg::Vec3f a0(a.column(C::kX)[i], a.column(C::kY)[i], a.column(C::kZ)[i]);
    const osg::Vec3f da(a.column(C::kDx)[i], a.column(C::kDy)[i], a.column(C::kDz)[i]);
    const osg::Vec3f b0(b.column(C::kX)[j], b.column(C::kY)[j], b.column(C::kZ)[j]);
    const osg::Vec3f db(b.column(C::kDx)[j], b.column(C::kDy)[j], b.column(C::kDz)[j]);
    return closestLineMidpoint(a0, da, b0, db);
}

// descendFrom on a vector path, from a centre that is a cell of both
// trajectories: the same cells, the same selection, the same result, moves
// and footprint.
template <bool Track>
float descendFromInVectors(CellPath path, const TrajectoryView& a, const TrajectoryView& b, Walk walk,
                           osg::Vec3f& point, SearchFootprint* footprint, SearchCells* searchCells)
{
    SegmentTable scratchA;
    SegmentTable scratchB;
    const SegmentColumns ca = columnsOf(a, scratchA);
    const SegmentColumns cb = columnsOf(b, scratchB);
    cells::DescentState state;
    state.i = walk.i;
    state.j = walk.j;
    state.highestI = walk.highestI;
    state.highestJ = walk.highestJ;
    // Tracked, the moves come back a batch at a time and go to the log.
    constexpr unsigned kMoveBatch = 64;
    unsigned char moves[kMoveBatch];
    if constexpr (Track) {
        state.moves = moves;
        state.moveCapacity = kMoveBatch;
    }
    // Each call pauses with a full record of moves: more moves recorded than
    // a descent can take stop with a message (an untracked descent's own
    // loop is bounded in the kernel).
    const unsigned long long moveBound = cells::descentMoveBound(ca.segmentCount, cb.segmentCount);
    unsigned long long movesRecorded = 0;
    int selected = 0;
    for (;;) {
        selected = descendCells(path, ca, cb, state);
        if constexpr (Track) {
            for (unsigned k = 0; k < state.moveCount; ++k) footprint->moves.append(moves[k]);
            movesRecorded += state.moveCount;
            state.moveCount = 0;
            if (movesRecorded > moveBound)
                cells::descentDidNotEnd(path, state.i, state.j, ca.segmentCount,
                                        cb.segmentCount);
        }
        if (selected <= 0) break;
    }
    if constexpr (Track) {
        footprint->lastPointA = lastPointOfDescent(state.highestI, Segments(a));
        footprint->lastPointB = lastPointOfDescent(state.highestJ, Segments(b));
    }
    if (selected < 0) return -1.0f;
    point = midpointFromColumns(ca, cb, state.i, state.j);
    if (searchCells) {
        searchCells->endA = state.i;
        searchCells->endB = state.j;
    }
    return std::sqrt(state.centreValue);
}

// The descent from `walk`'s centre on two trajectories of at least two
// points: the lowest cell reached by moving to the lowest neighbour while one
// is lower than the centre, on the path approach::cellPath() names. Tracked,
// its moves are appended to the footprint's log and its last points set from
// the walk's highest centres. A centre that is not a cell of both
// trajectories (running sums longer than the points) takes the scalar path,
// which reads no column.
template <bool Track>
float descendFrom(const TrajectoryView& a, const TrajectoryView& b, Walk walk, osg::Vec3f& point,
                  SearchFootprint* footprint, SearchCells* searchCells = nullptr)
{
    const CellPath path = cellPath();
    const bool centreIsCell = walk.i >= 0 && walk.j >= 0 && walk.i < Segments(a).segmentCount &&
                              walk.j < Segments(b).segmentCount;
    if (path != CellPath::Scalar && centreIsCell)
        return descendFromInVectors<Track>(path, a, b, walk, point, footprint, searchCells);
    return descendFromInScalars<Track>(a, b, walk, point, footprint, searchCells);
}

// The footprint of a search about to start at (startA, startB): no moves yet.
void startFootprint(SearchFootprint& footprint, int startA, int startB)
{
    footprint = SearchFootprint();
    footprint.startA = startA;
    footprint.startB = startB;
}

template <bool Track>
float descend(const TrajectoryView& a, const TrajectoryView& b, osg::Vec3f& point, SearchFootprint* footprint,
              SearchCells* searchCells)
{
    if (a.pointCount < 2 || b.pointCount < 2) {
        if constexpr (Track) {
            startFootprint(*footprint, 0, 0);
            footprint->lastPointA = SearchFootprint::kWholePath;
            footprint->lastPointB = SearchFootprint::kWholePath;
        }
        return -1.0f;
    }

    int i = 0;
    int j = 0;
    startSegments(a, b, point, i, j);
    if constexpr (Track) startFootprint(*footprint, i, j);
    if (searchCells) {
        searchCells->startA = i;
        searchCells->startB = j;
    }
    return descendFrom<Track>(a, b, walkAtStart(i, j), point, footprint, searchCells);
}

} // namespace

namespace cells {

void descentDidNotEnd(origin::InstructionSet path, int i, int j, int segmentsA, int segmentsB)
{
    std::fprintf(stderr,
                 "closest approach: the descent on the %s path is at cell (%d, %d) after more moves than the %llu "
                 "cells of trajectories of %d and %d segments; every move lowers the distance, so a fault in the "
                 "descent keeps it going: stopped\n",
                 origin::instructionSetName(path), i, j, descentMoveBound(segmentsA, segmentsB), segmentsA, segmentsB);
    std::abort();
}

} // namespace cells

float trajectoryIntersection(const TrajectoryView& a, const TrajectoryView& b, osg::Vec3f& point,
                             SearchFootprint* footprint, SearchCells* searchCells)
{
    if (footprint) return descend<true>(a, b, point, footprint, searchCells);
    return descend<false>(a, b, point, nullptr, searchCells);
}

float searchFromStart(const TrajectoryView& a, const TrajectoryView& b, int startA, int startB, osg::Vec3f& point,
                      SearchFootprint& footprint)
{
    assert(a.pointCount >= 2 && b.pointCount >= 2 && "start segments exist only on trajectories of two points or more");
    startFootprint(footprint, startA, startB);
    return descendFrom<true>(a, b, walkAtStart(startA, startB), point, &footprint);
}

bool keptSearchHolds(const SearchFootprint& kept, uint32_t stableA, uint32_t stableB)
{
    return kept.lastPointA < stableA && kept.lastPointB < stableB;
}

float resumeSearch(const TrajectoryView& a, const TrajectoryView& b, osg::Vec3f& point, SearchFootprint& kept,
                   uint32_t stableA, uint32_t stableB, uint32_t& movesTakenOver)
{
    assert(a.pointCount >= 2 && b.pointCount >= 2 && "a search is resumed only on trajectories of two points or more");
    const Walk walk = followStableMoves(kept, stableA, stableB, movesTakenOver);
    kept.moves.truncate(movesTakenOver);
    return descendFrom<true>(a, b, walk, point, &kept);
}

} // namespace approach
