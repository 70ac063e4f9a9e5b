// Several pair descents in flight at once on one thread, for measuring
// against the same descents one after another: each slot holds one pair's
// descent (its columns, centre and guessed move), the slots' speculative
// runs take turns, and a slot is refilled from the queue of pairs as its
// descent ends. Built once for each instruction set, as the search's own
// descent is.
#pragma once

#include "origin/pairs/CellPath.h"
#include "origin/pairs/SegmentColumns.h"

namespace benchslots {

// A descent in a slot: where it stands, as approach::cells::DescentState
// without a moves record.
struct SlotDescent {
    approach::SegmentColumns a;
    approach::SegmentColumns b;
    int i = 0;
    int j = 0;
    int highestI = 0;
    int highestJ = 0;
    float centreValue = 0.0f; // m², where the descent stopped
    int guess = 0;            // the move of the next run; 0 before the first (move 2 first)
    bool active = false;
};

struct DescentSlots {
    static constexpr int kMaxSlots = 4;
    SlotDescent slot[kMaxSlots];
    int slotCount = 2;         // 1 to kMaxSlots
    unsigned long runs = 0;    // speculative runs evaluated, over every call
};

// Advances the active slots' descents, a run each in turn, until one of them
// ends, and returns that slot, no longer active, with `outcome` as
// approach::cells::descendSse2 gives it (0 ended at a centre below no
// result, -1 none of the start neighbourhood below it); -1 when no slot is
// active. A slot's descent is the one-after-another descent from the same
// centre: the same runs in the same order, so the same end cell and value.
int advanceSse2(DescentSlots& slots, int& outcome);
int advanceAvx2(DescentSlots& slots, int& outcome);

// advanceSse2 or advanceAvx2 for a vector path (Sse2 or Avx2, available).
int advanceOn(approach::CellPath path, DescentSlots& slots, int& outcome);

} // namespace benchslots
