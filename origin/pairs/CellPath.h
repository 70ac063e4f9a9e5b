// Which code evaluates the cells of the pair search: the scalar cell, the
// SSE2 vector path every x86-64 processor has, or the AVX2 vector path. All
// three give the same bits; the choice is one of speed only.
#pragma once

#include "origin/pairs/CellKernels.h"
#include "parallel/InstructionSet.h"

namespace approach {

// Scalar: one cell at a time, three new cells a move; Sse2: the
// neighbourhood in two vectors of four lanes; Avx2: in one vector of eight.
using CellPath = origin::InstructionSet;

// Whether this processor runs `path` (Scalar and Sse2 always).
inline bool cellPathAvailable(CellPath path) { return origin::instructionSetAvailable(path); }

// The path the searches take. Unless selectCellPath chose one, the fastest
// available path, or the one GORIX_CELLS names ("scalar", "sse2", "avx2";
// read once, an unavailable or unknown name leaves the fastest).
CellPath cellPath();

// Makes the searches take `path` from now on; false, and nothing changed,
// when the processor cannot run it. Not to be called while searches run on
// other threads (tests and benchmarks choose between searches).
bool selectCellPath(CellPath path);

// Whether the searches' descents ran on `path` since forgetCellPathsRun
// (or since the start): the path that did the work, as the places that
// call a path's descent note it.
bool cellPathRan(CellPath path);
void forgetCellPathsRun();
// Notes that a descent runs on `path` (the places that call its code).
void noteCellPathRan(CellPath path);

// The fastest path this processor runs.
inline CellPath fastestCellPath() { return origin::fastestInstructionSet(); }

// The name of a path, as GORIX_CELLS spells it.
inline const char* cellPathName(CellPath path) { return origin::instructionSetName(path); }

// The neighbourhood values of cells::neighbourhoodSse2 on a vector path
// (Sse2 or Avx2, available).
void neighbourhoodCells(CellPath path, const SegmentColumns& a, const SegmentColumns& b, int i, int j,
                        float (&values)[8]);

// cells::selectSse2 on a vector path (Sse2 or Avx2, available).
int selectCells(CellPath path, const float (&values)[8]);

// cells::descendSse2 on a vector path (Sse2 or Avx2, available).
int descendCells(CellPath path, const SegmentColumns& a, const SegmentColumns& b, cells::DescentState& state);

} // namespace approach
