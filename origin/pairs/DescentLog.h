// The moves of a closest-approach descent from its start cell, kept so that
// the same walk can be followed again and taken up at any of its centres.
#pragma once

#include <cassert>
#include <cstdint>

namespace approach {

// Each move names the neighbour the centre moved to (1 to 6, in the order of
// the search's neighbourhood). A descent mostly moves the same way many
// times in a row, so the log keeps runs: a byte a run, the neighbour in the
// top three bits and the run's length less one (1 to 32 moves) in the low
// five. Only the first kRuns runs are logged (at least kRuns moves, at most
// 32 kRuns); moveCount counts every move. 36 B.
struct DescentLog {
    static constexpr uint32_t kRuns = 24;
    static constexpr uint32_t kLongestRun = 32;

    uint8_t runs[kRuns] = {};
    uint8_t runCount = 0;
    uint32_t loggedMoves = 0; // the moves the runs hold: all of them, or a leading part
    uint32_t moveCount = 0;   // moves of the descent, logged or not

    // Appends a move to neighbour `neighbour` (1 to 6). Once a move found no
    // room, no later one is logged: the log stays the walk's leading part.
    void append(int neighbour)
    {
        assert(neighbour >= 1 && neighbour <= 6 && "a move goes to one of the six neighbours");
        const bool logging = loggedMoves == moveCount;
        ++moveCount;
        if (!logging) return;
        const uint8_t code = static_cast<uint8_t>(neighbour << 5);
        if (runCount > 0) {
            uint8_t& last = runs[runCount - 1];
            if ((last & 0xe0u) == code && (last & 0x1fu) + 1u < kLongestRun) {
                ++last;
                ++loggedMoves;
                return;
            }
        }
        if (runCount == kRuns) return;
        runs[runCount++] = code;
        ++loggedMoves;
    }

    // Forgets every move from move k on (k at most loggedMoves): the log then
    // is the log of a walk of those first k moves, byte for byte.
    void truncate(uint32_t k)
    {
        assert(k <= loggedMoves && "a log is cut only within its logged moves");
        uint32_t kept = 0;
        uint8_t run = 0;
        while (run < runCount && kept + runLength(run) <= k) kept += runLength(run++);
        if (kept < k) {
            runs[run] = static_cast<uint8_t>((runs[run] & 0xe0u) | (k - kept - 1));
            ++run;
        }
        for (uint8_t r = run; r < runCount; ++r) runs[r] = 0;
        runCount = run;
        loggedMoves = k;
        moveCount = k;
    }

    uint32_t runLength(uint8_t run) const { return (runs[run] & 0x1fu) + 1u; }
    int runNeighbour(uint8_t run) const { return runs[run] >> 5; }
};

// Reads a log's moves in order.
class DescentLogReader {
public:
    explicit DescentLogReader(const DescentLog& log) : log_(log) {}

    // The next logged move's neighbour (1 to 6); 0 after the last.
    int next()
    {
        if (run_ == log_.runCount) return 0;
        const int neighbour = log_.runNeighbour(run_);
        if (++inRun_ == log_.runLength(run_)) {
            ++run_;
            inRun_ = 0;
        }
        return neighbour;
    }

private:
    const DescentLog& log_;
    uint8_t run_ = 0;
    uint32_t inRun_ = 0;
};

} // namespace approach
