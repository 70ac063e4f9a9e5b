// The choice of the cell path: the processor's features once, GORIX_CELLS
// once, and the path tests and benchmarks select.
#include "origin/pairs/CellPath.h"

#include <cassert>

namespace approach {

namespace {

origin::InstructionSetChoice& cellPathChoice()
{
    // Built on the first call, and by one thread only even if several arrive together; every
    // function below shares this one object, so a path selected or noted through one is seen by
    // the others.
    static origin::InstructionSetChoice choice("GORIX_CELLS");
    return choice;
}

} // namespace

CellPath cellPath() { return cellPathChoice().current(); }

bool selectCellPath(CellPath path) { return cellPathChoice().select(path); }

bool cellPathRan(CellPath path) { return cellPathChoice().ran(path); }

void forgetCellPathsRun() { cellPathChoice().forgetRuns(); }

// Called by the scalar descent in ClosestApproach.cpp; descendCells notes the vector paths itself.
void noteCellPathRan(CellPath path) { cellPathChoice().noteRan(path); }

void neighbourhoodCells(CellPath path, const SegmentColumns& a, const SegmentColumns& b, int i, int j,
                        float (&values)[8])
{
    // With assertions compiled out, Scalar would fall through to the SSE2 code below.
    assert(path != CellPath::Scalar && cellPathAvailable(path) && "a vector path this processor runs");
    if (path == CellPath::Avx2) cells::neighbourhoodAvx2(a, b, i, j, values);
    else cells::neighbourhoodSse2(a, b, i, j, values);
}

int selectCells(CellPath path, const float (&values)[8])
{
    assert(path != CellPath::Scalar && cellPathAvailable(path) && "a vector path this processor runs");
    if (path == CellPath::Avx2) return cells::selectAvx2(values);
    return cells::selectSse2(values);
}

// Passes the kernel's result on unchanged: at 1 the descent has only paused, and the caller
// empties the move record and calls again with the same state.
int descendCells(CellPath path, const SegmentColumns& a, const SegmentColumns& b, cells::DescentState& state)
{
    assert(path != CellPath::Scalar && cellPathAvailable(path) && "a vector path this processor runs");
    if (path == CellPath::Avx2) {
        // Noted on every call, so also when a paused descent resumes; neighbourhoodCells and
        // selectCells note nothing.
        cellPathChoice().noteRan(CellPath::Avx2);
        return cells::descendAvx2(a, b, state);
    }
    cellPathChoice().noteRan(CellPath::Sse2);
    return cells::descendSse2(a, b, state);
}

} // namespace approach
