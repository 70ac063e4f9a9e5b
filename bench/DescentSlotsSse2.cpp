// The descents in slots with four lanes to a vector, a run's lines of two
// vectors: the SSE2 search's runs.
#include "bench/DescentSlotsKernel.h"

int benchslots::advanceSse2(DescentSlots& slots, int& outcome) { return advanceAnySlots<4, 2>(slots, outcome); }

int benchslots::advanceOn(approach::CellPath path, DescentSlots& slots, int& outcome)
{
    if (path == approach::CellPath::Avx2) return advanceAvx2(slots, outcome);
    return advanceSse2(slots, outcome);
}
