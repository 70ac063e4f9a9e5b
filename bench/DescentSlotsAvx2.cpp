// The descents in slots with eight lanes to a vector, a run's lines of one
// vector: the AVX2 search's runs. Built with -mavx2 and without FMA, and
// called only after the processor said it has AVX2.
#include "bench/DescentSlotsKernel.h"

int benchslots::advanceAvx2(DescentSlots& slots, int& outcome) { return advanceAnySlots<8, 1>(slots, outcome); }

