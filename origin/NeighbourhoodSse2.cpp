// The neighbourhood cells and the descent with four lanes to a vector: the
// SSE2 baseline every x86-64 processor has.
#include "origin/NeighbourhoodKernel.h"

#ifndef GORIX_RUN_PARTS
#define GORIX_RUN_PARTS 2
#endif
GORIX_CELL_ENTRY_POINTS(Sse2, 4, GORIX_RUN_PARTS)
