// The choice of the cell path: the processor's features once, GORIX_CELLS
// once, and the path tests and benchmarks select.
#include "origin/CellPath.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace approach {

namespace {

bool processorHasAvx2()
{
    // True only when the operating system also saves the 256-bit registers.
    static const bool hasAvx2 = [] {
        // Fills the processor data that __builtin_cpu_supports reads; needed in case the first
        // call comes during static initialisation, before the runtime has filled it.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return hasAvx2;
}

// The path GORIX_CELLS names, the fastest when it names none this processor
// runs.
CellPath pathFromEnvironment()
{
    const char* name = std::getenv("GORIX_CELLS");
    if (!name) return fastestCellPath();
    // The match is exact, so "AVX2" names no path; "avx2" on a processor without it matches but is
    // not available, and the fallback gives Sse2.
    for (CellPath path : {CellPath::Scalar, CellPath::Sse2, CellPath::Avx2})
        if (std::strcmp(name, cellPathName(path)) == 0 && cellPathAvailable(path)) return path;
    return fastestCellPath();
}

std::atomic<int>& selectedPath()
{
    // Set on first use, so later changes to GORIX_CELLS have no effect; a first call from
    // selectCellPath also reads the variable, then overwrites the result.
    static std::atomic<int> path{static_cast<int>(pathFromEnvironment())};
    return path;
}

} // namespace

bool cellPathAvailable(CellPath path) { return path != CellPath::Avx2 || processorHasAvx2(); }

// Never Scalar: that path is chosen only by GORIX_CELLS or selectCellPath.
CellPath fastestCellPath() { return processorHasAvx2() ? CellPath::Avx2 : CellPath::Sse2; }

CellPath cellPath() { return static_cast<CellPath>(selectedPath().load(std::memory_order_relaxed)); }

bool selectCellPath(CellPath path)
{
    // A refused path leaves the earlier selection in force.
    if (!cellPathAvailable(path)) return false;
    // Relaxed order is enough, as no other data is published with the value.
    selectedPath().store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

const char* cellPathName(CellPath path)
{
    switch (path) {
    case CellPath::Scalar: return "scalar";
    case CellPath::Sse2: return "sse2";
    case CellPath::Avx2: return "avx2";
    }
    // Reached only by a value outside the enumerators.
    return "scalar";
}

// Takes the path as an argument instead of loading the selection, so a caller can keep one path
// while selectCellPath changes it.
void neighbourhoodCells(CellPath path, const SegmentColumns& a, const SegmentColumns& b, int i, int j,
                        float (&values)[8])
{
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

int descendCells(CellPath path, const SegmentColumns& a, const SegmentColumns& b, cells::DescentState& state)
{
    // Scalar has no branch below: with NDEBUG it would run the SSE2 code.
    assert(path != CellPath::Scalar && cellPathAvailable(path) && "a vector path this processor runs");
    if (path == CellPath::Avx2) return cells::descendAvx2(a, b, state);
    return cells::descendSse2(a, b, state);
}

} // namespace approach
