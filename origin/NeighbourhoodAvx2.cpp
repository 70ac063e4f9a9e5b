// The neighbourhood cells and the descent with eight lanes to a vector. This
// file alone is built with -mavx2 (and without FMA); it is called only after
// the processor said it has AVX2 (origin/CellPath.cpp).
#include "origin/NeighbourhoodKernel.h"

#ifndef GORIX_RUN_PARTS
#define GORIX_RUN_PARTS 2
#endif
GORIX_CELL_ENTRY_POINTS(Avx2, 8, GORIX_RUN_PARTS)
