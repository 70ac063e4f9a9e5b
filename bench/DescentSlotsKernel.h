// The descents in slots on the search's own speculative runs
// (origin/pairs/NeighbourhoodKernel.h): the runs' cells and selections are the
// search's; only the commit of a run and the turns between slots are this
// file's. The commit is written without branches: how a run ends is what
// the processor cannot predict, and a wrong prediction would throw away the
// other slots' runs issued after it (with the search's branching commit,
// two slots measured the same as one). Internal linkage, as the kernel's.
#pragma once

#include "bench/DescentSlots.h"
#include "origin/pairs/NeighbourhoodKernel.h"

namespace benchslots {
namespace {

using approach::DescentCursor;
using approach::kStepI;
using approach::kStepJ;
using approach::RunShape;

// One run along `Move` from the slot's centre, its steps up to the first
// centre that selects another neighbour committed, and that neighbour's move
// too; the centre value after every run (read only where the descent
// stopped). Returns the next run's move, or the end where it stopped (0
// ended, -1 no cell below no result).
template <int Width, int Parts, int Move>
__attribute__((always_inline)) inline int runAndCommit(const SlotDescent& slot, DescentCursor& cursor,
                                                       float& centreValue)
{
    constexpr int kCentres = RunShape<Width, Parts>::kCentres;
    static_assert(approach::SegmentColumns::kPadding >= kCentres + 2, "a run reads K + 2 segments past its centre");
    const auto run = approach::runAlong<Width, Parts, Move>(slot.a, slot.b, cursor.i, cursor.j);
    const int steps = run.firstOther;
    if constexpr (kStepI[Move] != 0) cursor.i += kStepI[Move] > 0 ? steps : -steps;
    if constexpr (kStepJ[Move] != 0) cursor.j += kStepJ[Move] > 0 ? steps : -steps;
    if constexpr (kStepI[Move] > 0) cursor.highestI = cursor.i > cursor.highestI ? cursor.i : cursor.highestI;
    if constexpr (kStepJ[Move] > 0) cursor.highestJ = cursor.j > cursor.highestJ ? cursor.j : cursor.highestJ;
    const bool wholeRun = steps == kCentres;
    const int selected = run.selected[steps];
    const bool moveOn = !wholeRun & (selected > 0);
    const int other = moveOn ? selected : 0;
    cursor.i += kStepI[other];
    cursor.j += kStepJ[other];
    cursor.highestI = cursor.i > cursor.highestI ? cursor.i : cursor.highestI;
    cursor.highestJ = cursor.j > cursor.highestJ ? cursor.j : cursor.highestJ;
    centreValue = run.centreValue[steps];
    return wholeRun ? Move : selected;
}

// One run along the slot's guessed move (move 2 before its first run).
template <int Width, int Parts>
__attribute__((always_inline)) inline int runAlongGuess(const SlotDescent& slot, DescentCursor& cursor,
                                                        float& centreValue)
{
    switch (slot.guess) {
    case 1: return runAndCommit<Width, Parts, 1>(slot, cursor, centreValue);
    case 3: return runAndCommit<Width, Parts, 3>(slot, cursor, centreValue);
    case 4: return runAndCommit<Width, Parts, 4>(slot, cursor, centreValue);
    case 5: return runAndCommit<Width, Parts, 5>(slot, cursor, centreValue);
    case 6: return runAndCommit<Width, Parts, 6>(slot, cursor, centreValue);
    default: return runAndCommit<Width, Parts, 2>(slot, cursor, centreValue);
    }
}

template <int Width, int Parts, int Slots>
int advanceSlots(DescentSlots& slots, int& outcome)
{
    static_assert(Slots >= 1 && Slots <= DescentSlots::kMaxSlots, "as many slots as the record holds");
    SlotDescent descent[Slots];
    DescentCursor cursor[Slots];
    bool anyActive = false;
    for (int s = 0; s < Slots; ++s) {
        descent[s] = slots.slot[s];
        cursor[s] = {descent[s].i, descent[s].j, descent[s].highestI, descent[s].highestJ, 0};
        anyActive = anyActive || descent[s].active;
    }
    if (!anyActive) return -1;
    unsigned long runs = 0;
    int stopped = -1;
    while (stopped < 0) {
        for (int s = 0; s < Slots; ++s) {
            if (!descent[s].active) continue;
            ++runs;
            const int next = runAlongGuess<Width, Parts>(descent[s], cursor[s], descent[s].centreValue);
            if (next > 0) {
                descent[s].guess = next;
                continue;
            }
            stopped = s;
            outcome = next;
            break;
        }
    }
    for (int s = 0; s < Slots; ++s) {
        SlotDescent& kept = slots.slot[s];
        kept = descent[s];
        kept.i = cursor[s].i;
        kept.j = cursor[s].j;
        kept.highestI = cursor[s].highestI;
        kept.highestJ = cursor[s].highestJ;
    }
    slots.slot[stopped].active = false;
    slots.runs += runs;
    return stopped;
}

template <int Width, int Parts>
int advanceAnySlots(DescentSlots& slots, int& outcome)
{
    switch (slots.slotCount) {
    case 1: return advanceSlots<Width, Parts, 1>(slots, outcome);
    case 2: return advanceSlots<Width, Parts, 2>(slots, outcome);
    case 3: return advanceSlots<Width, Parts, 3>(slots, outcome);
    default: return advanceSlots<Width, Parts, 4>(slots, outcome);
    }
}

} // namespace
} // namespace benchslots
