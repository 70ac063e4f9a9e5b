// The cell arithmetic of the pair search on vectors of cells, written once
// with the compiler's vector types and built in one translation unit per
// instruction set (origin/pairs/NeighbourhoodSse2.cpp, origin/pairs/NeighbourhoodAvx2.cpp).
// Everything here has internal linkage: a function built for AVX2 must never
// be the copy the baseline code links to.
//
// Same bits as the scalar cell: every lane performs the scalar cell's
// single-precision operations in the scalar cell's order (no fused
// multiply-add: the project compiles with -ffp-contract=off and no path
// enables FMA), and IEEE add, subtract, multiply and divide round the same
// in a vector lane as in a scalar register.
#pragma once

#include "origin/pairs/CellKernels.h"
#include "origin/pairs/SegmentColumns.h"

#include <type_traits>
#include <utility>

namespace approach {
namespace {

// The cell code is one loop per path: every helper is inlined into it, so the
// windows stay in registers.
#define GORIX_CELL_INLINE __attribute__((always_inline))

// Squared distance (m²) that stands for "no result" (approach::kNoResult).
constexpr float kCellNoResult = 100000.0f;

// The cells of the neighbourhood in the order they are compared: the centre,
// then (i+1, j), (i+1, j+1), (i, j+1), (i-1, j), (i-1, j-1), (i, j-1). The
// eighth entry, a copy of the centre, fills the last vector lane and is never
// compared.
constexpr int kNeighbourCount = 7;
constexpr int kStepI[kNeighbourCount + 1] = {0, 1, 1, 0, -1, -1, 0, 0};
constexpr int kStepJ[kNeighbourCount + 1] = {0, 0, 1, 1, 0, -1, -1, 0};

// The neighbour with the smallest value below kCellNoResult, the earlier one
// on ties; -1 when none is below it. Values that are not numbers are never
// selected. Written without branches: which neighbour wins is what the
// processor cannot predict.
GORIX_CELL_INLINE inline int selectNeighbour(const float* values)
{
    float minimum = kCellNoResult;
    int selected = -1;
    for (int n = 0; n < kNeighbourCount; ++n) {
        const bool lower = values[n] < minimum;
        minimum = lower ? values[n] : minimum;
        selected = lower ? n : selected;
    }
    return selected;
}

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));

template <int Lanes>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    using Float = Float4;
    using Int = Int4;
};
template <>
struct LaneTypes<8> {
    using Float = Float8;
    using Int = Int8;
};

// Squared distance (m²) of the lines through segment A and segment B of each
// lane: the scalar cell's closestLinePoints and length2, operation by
// operation. A's squared length `aa` and B's `bb` come from the columns,
// formed as the scalar cell forms them. Parallel segments divide by zero and
// give values that are not numbers, as the scalar cell does.
template <typename F>
GORIX_CELL_INLINE inline F lineDistanceSquared(F ax, F ay, F az, F adx, F ady, F adz, F aa, F bx, F by, F bz, F bdx, F bdy, F bdz,
                             F bb)
{
    const F wx = ax - bx;
    const F wy = ay - by;
    const F wz = az - bz;
    const F ab = adx * bdx + ady * bdy + adz * bdz;
    const F aw = adx * wx + ady * wy + adz * wz;
    const F bw = bdx * wx + bdy * wy + bdz * wz;
    const F den = aa * bb - ab * ab;
    const F s = (ab * bw - bb * aw) / den;
    const F t = (aa * bw - ab * aw) / den;
    const F rx = (ax + adx * s) - (bx + bdx * t);
    const F ry = (ay + ady * s) - (by + bdy * t);
    const F rz = (az + adz * s) - (bz + bdz * t);
    return rx * rx + ry * ry + rz * rz;
}

// Four consecutive segments k - 1 to k + 2 of one trajectory, column by
// column.
struct Window {
    Float4 x, y, z, dx, dy, dz, dd;
};

GORIX_CELL_INLINE inline Float4 load4(const float* p)
{
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// The window around segment k; reads the columns from k - 1 to k + 2.
GORIX_CELL_INLINE inline Window windowAt(const SegmentColumns& c, int k)
{
    const float* first = c.segment0 + (k - 1);
    const long stride = c.stride;
    return {load4(first + SegmentColumns::kX * stride),  load4(first + SegmentColumns::kY * stride),
            load4(first + SegmentColumns::kZ * stride),  load4(first + SegmentColumns::kDx * stride),
            load4(first + SegmentColumns::kDy * stride), load4(first + SegmentColumns::kDz * stride),
            load4(first + SegmentColumns::kDd * stride)};
}

// Which window entry (0 to 3: segment k - 1 to k + 2) each lane takes.
template <int... Entry>
struct Lanes {};

// The cells of a group of lanes: lane n pairs A's window entry EntryA[n] with
// B's window entry EntryB[n]; a lane whose segment lies outside either
// trajectory holds kCellNoResult.
template <int... EntryA, int... EntryB>
GORIX_CELL_INLINE inline typename LaneTypes<sizeof...(EntryA)>::Float cellGroup(const Window& a, const Window& b, int i, int j,
                                                              int countA, int countB, Lanes<EntryA...>,
                                                              Lanes<EntryB...>)
{
    static_assert(sizeof...(EntryA) == sizeof...(EntryB), "one A and one B entry per lane");
    using F = typename LaneTypes<sizeof...(EntryA)>::Float;
    using I = typename LaneTypes<sizeof...(EntryA)>::Int;
    const F value = lineDistanceSquared<F>(
        __builtin_shufflevector(a.x, a.x, EntryA...), __builtin_shufflevector(a.y, a.y, EntryA...),
        __builtin_shufflevector(a.z, a.z, EntryA...), __builtin_shufflevector(a.dx, a.dx, EntryA...),
        __builtin_shufflevector(a.dy, a.dy, EntryA...), __builtin_shufflevector(a.dz, a.dz, EntryA...),
        __builtin_shufflevector(a.dd, a.dd, EntryA...), __builtin_shufflevector(b.x, b.x, EntryB...),
        __builtin_shufflevector(b.y, b.y, EntryB...), __builtin_shufflevector(b.z, b.z, EntryB...),
        __builtin_shufflevector(b.dx, b.dx, EntryB...), __builtin_shufflevector(b.dy, b.dy, EntryB...),
        __builtin_shufflevector(b.dz, b.dz, EntryB...), __builtin_shufflevector(b.dd, b.dd, EntryB...));
    const I segmentA = i + I{(EntryA - 1)...};
    const I segmentB = j + I{(EntryB - 1)...};
    const I valid = (segmentA >= 0) & (segmentA < countA) & (segmentB >= 0) & (segmentB < countB);
    // Vector casts of the same size keep the bits.
    const I noResult = (I)(F{} + kCellNoResult);
    return (F)(((I)value & valid) | (noResult & ~valid));
}

// The window entry of each neighbour's segment: its step + 1.
constexpr bool entriesMatchSteps()
{
    constexpr int entryA[kNeighbourCount + 1] = {1, 2, 2, 1, 0, 0, 1, 1};
    constexpr int entryB[kNeighbourCount + 1] = {1, 1, 2, 2, 1, 0, 0, 1};
    for (int n = 0; n <= kNeighbourCount; ++n)
        if (entryA[n] != kStepI[n] + 1 || entryB[n] != kStepJ[n] + 1) return false;
    return true;
}
static_assert(entriesMatchSteps(), "the lanes below take the neighbours' segments");

// The eight values of a neighbourhood (cells::neighbourhoodSse2) in vectors
// of `Width` lanes: two of four, or one of eight.
template <int Width>
struct Neighbourhood {
    static constexpr int kParts = (kNeighbourCount + 1) / Width;
    using F = typename LaneTypes<Width>::Float;
    using I = typename LaneTypes<Width>::Int;
    F part[kParts];

    void store(float* values) const { __builtin_memcpy(values, part, sizeof part); }
};

// The neighbourhood of (i, j).
template <int Width>
GORIX_CELL_INLINE inline Neighbourhood<Width> neighbourhoodAt(const SegmentColumns& a, const SegmentColumns& b, int i,
                                                              int j)
{
    const Window wa = windowAt(a, i);
    const Window wb = windowAt(b, j);
    if constexpr (Width == 4) {
        return {{cellGroup(wa, wb, i, j, a.segmentCount, b.segmentCount, Lanes<1, 2, 2, 1>(), Lanes<1, 1, 2, 2>()),
                 cellGroup(wa, wb, i, j, a.segmentCount, b.segmentCount, Lanes<0, 0, 1, 1>(), Lanes<1, 0, 0, 1>())}};
    } else {
        static_assert(Width == 8, "four or eight lanes");
        return {{cellGroup(wa, wb, i, j, a.segmentCount, b.segmentCount, Lanes<1, 2, 2, 1, 0, 0, 1, 1>(),
                           Lanes<1, 1, 2, 2, 1, 0, 0, 1>())}};
    }
}

template <typename I, typename F>
GORIX_CELL_INLINE inline F blend(I mask, F whenSet, F otherwise)
{
    return (F)(((I)whenSet & mask) | ((I)otherwise & ~mask));
}

GORIX_CELL_INLINE inline int signBits(Int4 mask) { return __builtin_ia32_movmskps((Float4)mask); }
#ifdef __AVX2__
GORIX_CELL_INLINE inline int signBits(Int8 mask) { return __builtin_ia32_movmskps256((Float8)mask); }
#endif

// Writes `count` moves to neighbour `move` at `record`, which has room for
// `room` (at least `count`); entries past `count` within the room may be
// overwritten. One store when the room allows it, as the count is what the
// processor cannot predict.
GORIX_CELL_INLINE inline void recordRepeatedMove(unsigned char* record, unsigned room, int move, unsigned count)
{
    typedef unsigned char Bytes16 __attribute__((vector_size(16)));
    if (room >= sizeof(Bytes16)) {
        const Bytes16 repeated = Bytes16{} + static_cast<unsigned char>(move);
        __builtin_memcpy(record, &repeated, sizeof repeated);
        return;
    }
    for (unsigned k = 0; k < count; ++k) record[k] = static_cast<unsigned char>(move);
}

// The offset (di, dj) of neighbour n as one value, and the neighbour with an
// offset; -1 when none has it.
constexpr int neighbourWithOffset(int di, int dj)
{
    for (int n = 0; n < kNeighbourCount; ++n)
        if (kStepI[n] == di && kStepJ[n] == dj) return n;
    return -1;
}

// A speculative run along move G: the neighbourhoods of the centres
// c + k G, k = 0 to K - 1, as the cells of three lines along G. The seven
// cells of a neighbourhood lie on three lines parallel to any move (two,
// three and two cells), so after the first neighbourhood each further
// centre adds one cell to each line: 3 K + 4 cells where K neighbourhoods
// would take 7 K. Neighbour n of centre k is cell position[n] + k of line
// lineOf[n], whose cell t is (origin + t G) relative to c.
struct RunLines {
    int lineOf[kNeighbourCount] = {};
    int position[kNeighbourCount] = {};
    int originI[3] = {};
    int originJ[3] = {};
    int lineCount = 0;

    constexpr explicit RunLines(int move)
    {
        const int gi = kStepI[move];
        const int gj = kStepJ[move];
        for (int n = 0; n < kNeighbourCount; ++n) {
            int oi = kStepI[n];
            int oj = kStepJ[n];
            int p = 0;
            while (neighbourWithOffset(oi - gi, oj - gj) >= 0) {
                oi -= gi;
                oj -= gj;
                ++p;
            }
            int line = 0;
            while (line < lineCount && !(originI[line] == oi && originJ[line] == oj)) ++line;
            if (line == lineCount) {
                originI[lineCount] = oi;
                originJ[lineCount] = oj;
                ++lineCount;
            }
            lineOf[n] = line;
            position[n] = p;
        }
    }
};

constexpr bool everyMoveHasThreeLines()
{
    for (int move = 1; move < kNeighbourCount; ++move) {
        const RunLines lines(move);
        if (lines.lineCount != 3) return false;
        for (int n = 0; n < kNeighbourCount; ++n)
            if (lines.position[n] > 2) return false;
    }
    return true;
}
static_assert(everyMoveHasThreeLines(), "a neighbourhood is three lines of at most three cells along any move");

// Moves 4 to 6 run towards lower segments: their lines are evaluated from
// the far end up, so that the loads read the columns forwards.
constexpr bool runsBackwards(int move) { return kStepI[move] + kStepJ[move] < 0; }

// The lines of a run of `Width`-lane vectors, `Parts` vectors a line: K =
// Parts Width - 2 centres, as the last centre's line reaches two cells past
// it.
template <int Width, int Parts>
struct RunShape {
    static_assert(Parts == 1 || Parts == 2, "a line spans one or two vectors");
    static constexpr int kLineCells = Parts * Width;
    static constexpr int kCentres = kLineCells - 2;
    using F = typename LaneTypes<Width>::Float;
    using I = typename LaneTypes<Width>::Int;
};

// `value` in every lane: a broadcast, where `F{} + value` would be an
// addition the compiler must keep (0 + -0 is +0).
template <typename F, int... Lane>
GORIX_CELL_INLINE inline F splat(float value, std::integer_sequence<int, Lane...>)
{
    return F{((void)Lane, value)...};
}

// Part `part` of a column's line cells starting at segment `first`: the
// segments first + u for a line that moves along the column (`Along`), else
// segment `first` in every lane.
template <typename F, bool Along, int Width>
GORIX_CELL_INLINE inline F lineColumn(const float* column, int first, int part)
{
    if constexpr (Along) {
        F v;
        __builtin_memcpy(&v, column + first + part * Width, sizeof v);
        return v;
    } else {
        return splat<F>(column[first], std::make_integer_sequence<int, Width>());
    }
}

// The lane numbers 0 to Width - 1 (Along) or zeros.
template <typename I, bool Along, int... Lane>
GORIX_CELL_INLINE inline I laneSteps(std::integer_sequence<int, Lane...>)
{
    return I{(Along ? Lane : 0)...};
}

// The cells of line `Line` of the run along `Move` from centre (i, j), in
// the order the columns are read: cell t of the line (t = 0 to kLineCells -
// 1) in entry t, or in entry kLineCells - 1 - t for a run towards lower
// segments. A cell whose segment lies outside either trajectory holds
// kCellNoResult; every cell is the scalar cell's bits.
template <int Width, int Parts, int Move, int Line>
GORIX_CELL_INLINE inline void lineCells(const SegmentColumns& a, const SegmentColumns& b, int i, int j,
                                        typename RunShape<Width, Parts>::F (&cells)[Parts])
{
    using Shape = RunShape<Width, Parts>;
    using F = typename Shape::F;
    using I = typename Shape::I;
    constexpr RunLines lines(Move);
    constexpr bool backwards = runsBackwards(Move);
    constexpr int last = Shape::kLineCells - 1;
    constexpr int firstI = lines.originI[Line] + (backwards ? last * kStepI[Move] : 0);
    constexpr int firstJ = lines.originJ[Line] + (backwards ? last * kStepJ[Move] : 0);
    constexpr bool alongA = kStepI[Move] != 0;
    constexpr bool alongB = kStepJ[Move] != 0;
    const int segmentA0 = i + firstI;
    const int segmentB0 = j + firstJ;
    const I noResult = (I)(F{} + kCellNoResult);
    for (int part = 0; part < Parts; ++part) {
        F ca[SegmentColumns::kColumnCount];
        F cb[SegmentColumns::kColumnCount];
#pragma GCC unroll 7
        for (int c = 0; c < SegmentColumns::kColumnCount; ++c) {
            ca[c] = lineColumn<F, alongA, Width>(a.column(c), segmentA0, part);
            cb[c] = lineColumn<F, alongB, Width>(b.column(c), segmentB0, part);
        }
        using C = SegmentColumns;
        const F value = lineDistanceSquared<F>(ca[C::kX], ca[C::kY], ca[C::kZ], ca[C::kDx], ca[C::kDy], ca[C::kDz],
                                               ca[C::kDd], cb[C::kX], cb[C::kY], cb[C::kZ], cb[C::kDx], cb[C::kDy],
                                               cb[C::kDz], cb[C::kDd]);
        const I segmentA = (segmentA0 + (alongA ? part * Width : 0)) +
                           laneSteps<I, alongA>(std::make_integer_sequence<int, Width>());
        const I segmentB = (segmentB0 + (alongB ? part * Width : 0)) +
                           laneSteps<I, alongB>(std::make_integer_sequence<int, Width>());
        const I valid = (segmentA >= 0) & (segmentA < a.segmentCount) & (segmentB >= 0) & (segmentB < b.segmentCount);
        cells[part] = (F)(((I)value & valid) | (noResult & ~valid));
    }
}

// Where the line cells hold neighbour `N` of centre `Lane` + Part Width of
// a run along `Move`: an index into the line's two vectors side by side
// (the first twice for a line of one vector). Lanes past the run's centres
// take any cell of the line.
template <int Width, int Parts, int Move, int N, int Part, int Lane>
constexpr int neighbourEntry()
{
    constexpr RunLines lines(Move);
    constexpr int lineCells = Parts * Width;
    int t = lines.position[N] + Part * Width + Lane;
    if (t > lineCells - 1) t = lineCells - 1;
    return runsBackwards(Move) ? lineCells - 1 - t : t;
}

template <int Width, int Parts, int Move, int N, int Part, int... Lane>
GORIX_CELL_INLINE inline typename RunShape<Width, Parts>::F neighbourOfCentres(
    const typename RunShape<Width, Parts>::F (&line)[Parts], std::integer_sequence<int, Lane...>)
{
    return __builtin_shufflevector(line[0], line[Parts - 1], neighbourEntry<Width, Parts, Move, N, Part, Lane>()...);
}

// Neighbour n of the centres of part `Part` of a run along `Move` in
// values[n], from the run's three lines.
template <int Width, int Parts, int Move, int Part, int... N>
GORIX_CELL_INLINE inline void neighboursOfCentres(const typename RunShape<Width, Parts>::F (&line)[3][Parts],
                                                  typename RunShape<Width, Parts>::F (&values)[kNeighbourCount],
                                                  std::integer_sequence<int, N...>)
{
    constexpr RunLines lines(Move);
    constexpr auto lanes = std::make_integer_sequence<int, Width>();
    ((values[N] = neighbourOfCentres<Width, Parts, Move, N, Part>(line[lines.lineOf[N]], lanes)), ...);
}

// A lane-wise candidate for the selection: its value and its neighbour.
template <typename F, typename I>
struct Candidate {
    F value;
    I neighbour;
};

// Of two candidates, the later one (b) only when strictly lower: the earlier
// neighbour on ties, as the comparison in order keeps it.
template <typename F, typename I>
GORIX_CELL_INLINE inline Candidate<F, I> earlierOfLeast(const Candidate<F, I>& a, const Candidate<F, I>& b)
{
    const I later = b.value < a.value;
    return {blend(later, b.value, a.value), blend(later, b.neighbour, a.neighbour)};
}

// selectNeighbour lane by lane: lane k of values[n] holds neighbour n of
// centre k. A value not below kCellNoResult (one that is not a number among
// them) stands as infinity and is never lower; the least is found by pairs,
// the earlier on ties, which is the comparison in order's neighbour; -1 in a
// lane where none is below kCellNoResult.
template <typename F, typename I>
GORIX_CELL_INLINE inline I selectInEveryLane(const F (&values)[kNeighbourCount])
{
    const F noResult = F{} + kCellNoResult;
    const F infinity = F{} + __builtin_inff();
    Candidate<F, I> c[kNeighbourCount];
    for (int n = 0; n < kNeighbourCount; ++n) c[n] = {blend(values[n] < noResult, values[n], infinity), I{} + n};
    const Candidate<F, I> least =
        earlierOfLeast(earlierOfLeast(earlierOfLeast(c[0], c[1]), earlierOfLeast(c[2], c[3])),
                       earlierOfLeast(earlierOfLeast(c[4], c[5]), c[6]));
    return blend(least.value < noResult, least.neighbour, I{} - 1);
}

// The outcome of a speculative run: for each centre k its selected
// neighbour and its value (m²), and the first centre whose selection is not
// the run's move (K when all are).
template <int Centres>
struct RunOutcome {
    int selected[Centres + 2];
    float centreValue[Centres + 2];
    int firstOther;
};

// The speculative run along `Move` from centre (i, j): the three lines, the
// seven neighbours of every centre taken from them, every centre's selection
// at once, and the first that differs from `Move` found from the mask of
// differences. The selections are independent of one another given the
// values, and a value does not depend on the centre it is read for.
template <int Width, int Parts, int Move>
GORIX_CELL_INLINE inline RunOutcome<RunShape<Width, Parts>::kCentres> runAlong(const SegmentColumns& a,
                                                                               const SegmentColumns& b, int i, int j)
{
    using Shape = RunShape<Width, Parts>;
    using F = typename Shape::F;
    using I = typename Shape::I;
    F line[3][Parts];
    lineCells<Width, Parts, Move, 0>(a, b, i, j, line[0]);
    lineCells<Width, Parts, Move, 1>(a, b, i, j, line[1]);
    lineCells<Width, Parts, Move, 2>(a, b, i, j, line[2]);
    constexpr auto neighbours = std::make_integer_sequence<int, kNeighbourCount>();
    RunOutcome<Shape::kCentres> outcome;
    unsigned differs = 0;
    for (int part = 0; part < Parts; ++part) {
        F values[kNeighbourCount];
        if (part == 0) neighboursOfCentres<Width, Parts, Move, 0>(line, values, neighbours);
        else neighboursOfCentres<Width, Parts, Move, Parts - 1>(line, values, neighbours);
        const I selected = selectInEveryLane<F, I>(values);
        differs |= static_cast<unsigned>(signBits(selected != Move)) << (part * Width);
        __builtin_memcpy(outcome.selected + part * Width, &selected, sizeof selected);
        __builtin_memcpy(outcome.centreValue + part * Width, &values[0], sizeof values[0]);
    }
    outcome.firstOther = __builtin_ctz(differs | (1u << Shape::kCentres));
    return outcome;
}

// Where a descent stands between runs: as cells::DescentState.
struct DescentCursor {
    int i;
    int j;
    int highestI;
    int highestJ;
    unsigned moveCount;
};

// What takeRun returns past the six moves: the record is full.
constexpr int kRecordFull = kNeighbourCount + 1;

// One speculative run along `Move` from the cursor's centre, its steps up to
// the first centre that selects another neighbour committed at once (as
// many as the record has room for). Returns the neighbour the cursor's
// centre moved to last: `Move` when every centre of the run repeated it,
// else the other one. With the cursor at the centre where the descent
// stopped and `centreValue` its value (m²): 0 when no neighbour is lower,
// -1 when none is below no result, kRecordFull when the record has no room
// for the next move.
template <int Width, int Parts, int Move>
GORIX_CELL_INLINE inline int takeRun(const SegmentColumns& a, const SegmentColumns& b, DescentCursor& cursor,
                                     unsigned char* moves, unsigned moveCapacity, float& centreValue)
{
    constexpr int kCentres = RunShape<Width, Parts>::kCentres;
    const RunOutcome<kCentres> run = runAlong<Width, Parts, Move>(a, b, cursor.i, cursor.j);
    const unsigned room = moves ? moveCapacity - cursor.moveCount : kCentres;
    const unsigned firstOther = static_cast<unsigned>(run.firstOther);
    const unsigned steps = firstOther < room ? firstOther : room;
    if (moves && steps > 0) recordRepeatedMove(moves + cursor.moveCount, moveCapacity - cursor.moveCount, Move, steps);
    cursor.moveCount += moves ? steps : 0;
    const int taken = static_cast<int>(steps);
    if constexpr (kStepI[Move] != 0) cursor.i += kStepI[Move] > 0 ? taken : -taken;
    if constexpr (kStepJ[Move] != 0) cursor.j += kStepJ[Move] > 0 ? taken : -taken;
    if constexpr (kStepI[Move] > 0) cursor.highestI = cursor.i > cursor.highestI ? cursor.i : cursor.highestI;
    if constexpr (kStepJ[Move] > 0) cursor.highestJ = cursor.j > cursor.highestJ ? cursor.j : cursor.highestJ;
    if (steps == kCentres) return Move;

    const int selected = run.selected[steps];
    const bool recordFull = moves && cursor.moveCount == moveCapacity;
    if (selected <= 0 || recordFull) {
        centreValue = run.centreValue[steps];
        return selected <= 0 ? selected : kRecordFull;
    }
    if (moves) moves[cursor.moveCount++] = static_cast<unsigned char>(selected);
    cursor.i += kStepI[selected];
    cursor.j += kStepJ[selected];
    cursor.highestI = cursor.i > cursor.highestI ? cursor.i : cursor.highestI;
    cursor.highestJ = cursor.j > cursor.highestJ ? cursor.j : cursor.highestJ;
    return selected;
}

// The descent of cells::descendSse2 with `Width`-lane vectors in speculative
// runs: from each centre, the neighbourhoods of the next K centres along the
// guessed move (the move taken last) are evaluated as independent work, and
// the steps up to the first centre that selects another neighbour are
// committed at once; that neighbour becomes the guess. The cells, the
// selections, the moves and the end are the step-by-step descent's; a
// wrong guess costs only work that is thrown away. The runs read the
// columns up to K + 2 segments either side of the centre, which the
// columns' padding allows for.
// A descent that takes more runs than it can take moves stops the program
// with a message (cells::descentDidNotEnd) instead of running on: every run
// that goes on commits at least one move.
template <int Width, int Parts>
inline int descendOnColumns(const SegmentColumns& a, const SegmentColumns& b, cells::DescentState& state,
                            origin::InstructionSet path)
{
    constexpr int kCentres = RunShape<Width, Parts>::kCentres;
    static_assert(SegmentColumns::kPadding >= kCentres + 2, "a run reads K + 2 segments past its centre");
    static_assert(kCentres <= 16, "a run's moves are written in one 16-byte store");
    const SegmentColumns ca = a;
    const SegmentColumns cb = b;
    DescentCursor cursor{state.i, state.j, state.highestI, state.highestJ, state.moveCount};
    unsigned char* const moves = state.moves;
    const unsigned capacity = state.moveCapacity;
    float centreValue = 0.0f;
    int guess = 2;
    const unsigned long long runBound = cells::descentMoveBound(a.segmentCount, b.segmentCount) + 1;
    unsigned long long runs = 0;
    for (;;) {
        if (++runs > runBound) cells::descentDidNotEnd(path, cursor.i, cursor.j, a.segmentCount, b.segmentCount);
        switch (guess) {
        case 1: guess = takeRun<Width, Parts, 1>(ca, cb, cursor, moves, capacity, centreValue); break;
        case 2: guess = takeRun<Width, Parts, 2>(ca, cb, cursor, moves, capacity, centreValue); break;
        case 3: guess = takeRun<Width, Parts, 3>(ca, cb, cursor, moves, capacity, centreValue); break;
        case 4: guess = takeRun<Width, Parts, 4>(ca, cb, cursor, moves, capacity, centreValue); break;
        case 5: guess = takeRun<Width, Parts, 5>(ca, cb, cursor, moves, capacity, centreValue); break;
        default: guess = takeRun<Width, Parts, 6>(ca, cb, cursor, moves, capacity, centreValue); break;
        }
        if (guess > 0 && guess < kRecordFull) continue;
        state.i = cursor.i;
        state.j = cursor.j;
        state.highestI = cursor.highestI;
        state.highestJ = cursor.highestJ;
        state.centreValue = centreValue;
        state.moveCount = cursor.moveCount;
        return guess == kRecordFull ? 1 : guess;
    }
}

// The values of the neighbourhood of (i, j) with `Width` lanes to a vector.
template <int Width>
inline void neighbourhoodValues(const SegmentColumns& a, const SegmentColumns& b, int i, int j, float* values)
{
    neighbourhoodAt<Width>(a, b, i, j).store(values);
}

#undef GORIX_CELL_INLINE

} // namespace
} // namespace approach

// The entry points of one instruction set's translation unit
// (cells::neighbourhoodSse2, cells::selectSse2, cells::descendSse2 for Isa
// Sse2) on the code above with `Width` lanes to a vector and a descent run's
// lines of `RunParts` vectors.
#define GORIX_CELL_ENTRY_POINTS(Isa, Width, RunParts)                                                                \
    namespace approach {                                                                                             \
    namespace cells {                                                                                                \
    void neighbourhood##Isa(const SegmentColumns& a, const SegmentColumns& b, int i, int j, float (&values)[8])      \
    {                                                                                                                \
        neighbourhoodValues<Width>(a, b, i, j, values);                                                              \
    }                                                                                                                \
    int select##Isa(const float (&values)[8])                                                                        \
    {                                                                                                                \
        using F = LaneTypes<Width>::Float;                                                                           \
        F lanes[kNeighbourCount];                                                                                    \
        for (int n = 0; n < kNeighbourCount; ++n) lanes[n] = F{} + values[n];                                        \
        return selectInEveryLane<F, LaneTypes<Width>::Int>(lanes)[0];                                                \
    }                                                                                                                \
    int descend##Isa(const SegmentColumns& a, const SegmentColumns& b, DescentState& state)                          \
    {                                                                                                                \
        return descendOnColumns<Width, RunParts>(a, b, state, origin::InstructionSet::Isa);                          \
    }                                                                                                                \
    }                                                                                                                \
    }
