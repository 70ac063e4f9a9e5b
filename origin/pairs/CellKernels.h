// The descent of the pair search on segment columns, built once for each
// instruction set the processor may offer: the SSE2 baseline of x86-64 and
// AVX2. Both evaluate the seven cells of a neighbourhood together in vector
// registers, with the operations of the scalar cell in the same order, so
// every value is the same bits as the scalar one.
#pragma once

#include "parallel/InstructionSet.h"
#include "origin/pairs/SegmentColumns.h"

namespace approach {
namespace cells {

// Where a descent stands: the centre cell (i, j), the highest segment of each
// trajectory a centre reached, and the value (m²) of the centre.
struct DescentState {
    int i = 0;
    int j = 0;
    int highestI = 0;
    int highestJ = 0;
    float centreValue = 0.0f;
    // With `moves`, the descent records its moves there (neighbour 1 to 6
    // each, moveCount of them) and pauses when moveCapacity are recorded.
    unsigned char* moves = nullptr;
    unsigned moveCapacity = 0;
    unsigned moveCount = 0;
};

// The values (m²) of the neighbourhood of cell (i, j) in the order the
// search compares them: the centre, then (i+1, j), (i+1, j+1), (i, j+1),
// (i-1, j), (i-1, j-1), (i, j-1); entry 7 repeats the centre. A cell whose
// index names no segment holds the "no result" value 100000; parallel or
// zero-length segments give values that are not numbers, as in the scalar
// cell. Requires -3 <= i <= a.segmentCount + 1 and the same for j (the
// columns' padding).
void neighbourhoodSse2(const SegmentColumns& a, const SegmentColumns& b, int i, int j, float (&values)[8]);
void neighbourhoodAvx2(const SegmentColumns& a, const SegmentColumns& b, int i, int j, float (&values)[8]);

// The neighbour of `values` (laid out as above) with the smallest value below
// 100000, the earlier one on ties; -1 when none is below it; values that are
// not numbers are never selected. Entry 7 is not a neighbour.
int selectSse2(const float (&values)[8]);
int selectAvx2(const float (&values)[8]);

// Descends from `state`'s centre (a valid cell of both trajectories: the
// runs evaluated ahead lie within the columns' padding) while a
// neighbour is lower than the centre, the earlier neighbour on ties; values
// that are not numbers are never taken. Returns 0 when the descent ended at
// a centre below the "no result" value (`state.centreValue` its value), -1
// when no cell of the start neighbourhood was below it, 1 when it paused with
// its moves' record full (called again with moveCount 0, it goes on from
// `state`'s centre). Entries of `moves` past moveCount, up to moveCapacity,
// may be overwritten.
int descendSse2(const SegmentColumns& a, const SegmentColumns& b, DescentState& state);
int descendAvx2(const SegmentColumns& a, const SegmentColumns& b, DescentState& state);

// The most moves a descent on trajectories of `segmentsA` and `segmentsB`
// segments can take: every move lowers the centre's value strictly and
// lands on a cell of both, so no cell is a centre twice. No segments: 0.
inline unsigned long long descentMoveBound(int segmentsA, int segmentsB)
{
    if (segmentsA <= 0 || segmentsB <= 0) return 0;
    return static_cast<unsigned long long>(segmentsA) * static_cast<unsigned long long>(segmentsB);
}

// Stops the program with a message on standard error: a descent on `path`
// at centre (i, j) has taken more moves than
// descentMoveBound allows, which only a fault in the descent can make it do
// (it would otherwise never end).
[[noreturn]] void descentDidNotEnd(origin::InstructionSet path, int i, int j, int segmentsA, int segmentsB);

} // namespace cells
} // namespace approach
