// The neighbourhood cells and the descent with four lanes to a vector: the
// SSE2 baseline every x86-64 processor has. A run's lines span two vectors
// (six centres a run): with one vector (two centres) the runs are too short
// to pay for their selections.
#include "origin/pairs/NeighbourhoodKernel.h"

GORIX_CELL_ENTRY_POINTS(Sse2, 4, 2)
