// The moves of a closest-approach descent from its start cell, kept so that
// the same walk can be followed again and taken up at any of its centres.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace approach {

// Each move names the neighbour the centre moved to (1 to 6, in the order of
// the search's neighbourhood), three bits a move, 21 moves a word. Only the
// first kCapacity moves are logged; moveCount counts them all. 32 B.
struct DescentLog {
    static constexpr uint32_t kMovesPerWord = 21;
    static constexpr uint32_t kWords = 3;
    static constexpr uint32_t kCapacity = kMovesPerWord * kWords;

    uint64_t words[kWords] = {};
    uint32_t moveCount = 0; // moves of the descent, logged or not

    // The moves that can be read back: all of them, or the first kCapacity.
    uint32_t loggedMoves() const { return std::min(moveCount, kCapacity); }

    // Neighbour index (1 to 6) of logged move k (0 to loggedMoves() - 1).
    int move(uint32_t k) const
    {
        assert(k < loggedMoves() && "only logged moves can be read back");
        return static_cast<int>((words[k / kMovesPerWord] >> (3 * (k % kMovesPerWord))) & 7u);
    }

    // Appends a move to neighbour `neighbour` (1 to 6); past kCapacity it is
    // only counted.
    void append(int neighbour)
    {
        assert(neighbour >= 1 && neighbour <= 6 && "a move goes to one of the six neighbours");
        if (moveCount < kCapacity)
            words[moveCount / kMovesPerWord] |= static_cast<uint64_t>(neighbour) << (3 * (moveCount % kMovesPerWord));
        ++moveCount;
    }

    // Forgets every move from move k on (k at most loggedMoves()); the log
    // then holds the first k moves, as if the descent had made only those.
    void truncate(uint32_t k)
    {
        assert(k <= loggedMoves() && "a log is cut only within its logged moves");
        const uint32_t word = k / kMovesPerWord;
        if (word < kWords) {
            const uint32_t bits = 3 * (k % kMovesPerWord);
            words[word] &= bits == 0 ? 0 : (~uint64_t{0} >> (64 - bits));
            for (uint32_t w = word + 1; w < kWords; ++w) words[w] = 0;
        }
        moveCount = k;
    }
};

} // namespace approach
