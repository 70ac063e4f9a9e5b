// The neighbourhood cells and the descent with eight lanes to a vector. This
// file alone is built with -mavx2 (and without FMA); it is called only after
// the processor said it has AVX2 (origin/pairs/CellPath.cpp). A run's lines fill
// one vector (six centres a run); two (fourteen centres) measure the same
// and need twice the columns' padding.
#include "origin/pairs/NeighbourhoodKernel.h"

GORIX_CELL_ENTRY_POINTS(Avx2, 8, 1)
