// The cell arithmetic of the pair search on vectors of cells, written once
// with the compiler's vector types and built in one translation unit per
// instruction set (origin/NeighbourhoodSse2.cpp, origin/NeighbourhoodAvx2.cpp).
// Everything here has internal linkage: a function built for AVX2 must never
// be the copy the baseline code links to.
//
// Same bits as the scalar cell: every lane performs the scalar cell's
// single-precision operations in the scalar cell's order (no fused
// multiply-add: the project compiles with -ffp-contract=off and no path
// enables FMA), and IEEE add, subtract, multiply and divide round the same
// in a vector lane as in a scalar register.
#pragma once

#include "origin/CellKernels.h"
#include "origin/SegmentColumns.h"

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

// The lane-wise lesser of two vectors holding numbers only.
template <typename F>
GORIX_CELL_INLINE inline F lesser(F a, F b)
{
    return blend(b < a, b, a);
}

// Every lane of `value` set to the least of its lanes (numbers only).
GORIX_CELL_INLINE inline Float4 leastInEveryLane(Float4 value)
{
    value = lesser(value, __builtin_shufflevector(value, value, 2, 3, 0, 1));
    return lesser(value, __builtin_shufflevector(value, value, 1, 0, 3, 2));
}
#ifdef __AVX2__
GORIX_CELL_INLINE inline Float8 leastInEveryLane(Float8 value)
{
    value = lesser(value, __builtin_shufflevector(value, value, 4, 5, 6, 7, 0, 1, 2, 3));
    value = lesser(value, __builtin_shufflevector(value, value, 2, 3, 0, 1, 6, 7, 4, 5));
    return lesser(value, __builtin_shufflevector(value, value, 1, 0, 3, 2, 5, 4, 7, 6));
}
#endif

// The lanes of the neighbourhood's last vector that hold a neighbour (all
// but the eighth lane).
GORIX_CELL_INLINE inline Int4 neighbourLanes(Int4) { return Int4{-1, -1, -1, 0}; }
#ifdef __AVX2__
GORIX_CELL_INLINE inline Int8 neighbourLanes(Int8) { return Int8{-1, -1, -1, -1, -1, -1, -1, 0}; }
#endif

// selectNeighbour on the neighbourhood in its vectors: the values not below
// kCellNoResult (those that are not numbers among them) and the eighth lane
// are set to kCellNoResult, the least of all lanes is found by halving, and
// the first lane below kCellNoResult that holds it wins; -1 when no lane is
// below kCellNoResult. The same neighbour as the comparison in order, which
// keeps the first lane of the least value.
template <int Width>
GORIX_CELL_INLINE inline int selectInLanes(const Neighbourhood<Width>& cells)
{
    using F = typename Neighbourhood<Width>::F;
    using I = typename Neighbourhood<Width>::I;
    constexpr int kParts = Neighbourhood<Width>::kParts;
    const F noResult = F{} + kCellNoResult;
    I candidate[kParts];
    F value[kParts];
    for (int k = 0; k < kParts; ++k) {
        candidate[k] = cells.part[k] < noResult;
        if (k == kParts - 1) candidate[k] &= neighbourLanes(I{});
        value[k] = blend(candidate[k], cells.part[k], noResult);
    }
    F least = value[0];
    for (int k = 1; k < kParts; ++k) least = lesser(least, value[k]);
    least = leastInEveryLane(least);
    int bits = 0;
    for (int k = 0; k < kParts; ++k) bits |= signBits((value[k] == least) & candidate[k]) << (k * Width);
    return bits == 0 ? -1 : __builtin_ctz(static_cast<unsigned>(bits));
}

// The descent of cells::descendSse2 with `Width` lanes to a vector. Every
// step evaluates the whole neighbourhood of the centre: the cells a scalar
// descent carries over from the step before are the same bits evaluated
// again, and a step without a choice of code per move has no branch to
// mispredict. The values stay in the vector registers from the cells to the
// selection.
template <int Width>
inline int descendOnColumns(const SegmentColumns& a, const SegmentColumns& b, cells::DescentState& state)
{
    const SegmentColumns ca = a;
    const SegmentColumns cb = b;
    int i = state.i;
    int j = state.j;
    int highestI = state.highestI;
    int highestJ = state.highestJ;
    unsigned moveCount = state.moveCount;
    unsigned char* const moves = state.moves;
    const unsigned moveCapacity = state.moveCapacity;
    // The descent is a chain of dependent steps, so the neighbourhoods of the
    // next two centres after a guessed move (the move taken before) are
    // evaluated while the selection runs; a right guess takes them, a wrong
    // one evaluates afresh. The centre runs ahead by at most two segments,
    // which the columns' padding allows for.
    int guess = 2;
    Neighbourhood<Width> cells = neighbourhoodAt<Width>(ca, cb, i, j);
    Neighbourhood<Width> ahead = neighbourhoodAt<Width>(ca, cb, i + kStepI[guess], j + kStepJ[guess]);
    for (;;) {
        const Neighbourhood<Width> further =
            neighbourhoodAt<Width>(ca, cb, i + 2 * kStepI[guess], j + 2 * kStepJ[guess]);
        const int selected = selectInLanes(cells);
        const bool recordFull = moves && moveCount == moveCapacity;
        if (selected <= 0 || recordFull) {
            state.i = i;
            state.j = j;
            state.highestI = highestI;
            state.highestJ = highestJ;
            state.centreValue = cells.part[0][0];
            state.moveCount = moveCount;
            return selected <= 0 ? selected : 1;
        }
        if (moves) moves[moveCount++] = static_cast<unsigned char>(selected);
        i += kStepI[selected];
        j += kStepJ[selected];
        highestI = i > highestI ? i : highestI;
        highestJ = j > highestJ ? j : highestJ;
        if (selected == guess) {
            cells = ahead;
            ahead = further;
        } else {
            guess = selected;
            cells = neighbourhoodAt<Width>(ca, cb, i, j);
            ahead = neighbourhoodAt<Width>(ca, cb, i + kStepI[guess], j + kStepJ[guess]);
        }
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
// Sse2) on the code above with `Width` lanes to a vector.
#define GORIX_CELL_ENTRY_POINTS(Isa, Width)                                                                          \
    namespace approach {                                                                                             \
    namespace cells {                                                                                                \
    void neighbourhood##Isa(const SegmentColumns& a, const SegmentColumns& b, int i, int j, float (&values)[8])     \
    {                                                                                                                \
        neighbourhoodValues<Width>(a, b, i, j, values);                                                              \
    }                                                                                                                \
    int select##Isa(const float (&values)[8])                                                                        \
    {                                                                                                                \
        Neighbourhood<Width> lanes;                                                                                  \
        __builtin_memcpy(lanes.part, values, sizeof lanes.part);                                                     \
        return selectInLanes(lanes);                                                                                 \
    }                                                                                                                \
    int descend##Isa(const SegmentColumns& a, const SegmentColumns& b, DescentState& state)                          \
    {                                                                                                                \
        return descendOnColumns<Width>(a, b, state);                                                                 \
    }                                                                                                                \
    }                                                                                                                \
    }
