// The outcome of every pair search of a row, kept in a few bits a pair, so
// that the deviation can make each point again instead of searching again.
//
// A search that meets ends in one cell, and its point is that cell's
// midpoint (approach::cellMidpoint), so the end cell makes the point again
// bit for bit. The code holds, for each pair searched in the row, in pair
// order, whether it met and, if so, its end cell as offsets from the start
// cell that the pair's seed selects (found again from the seed in a few
// operations). The offsets, zigzagged, are written as Exp-Golomb codes:
// short for the few segments a descent usually walks, and any offset a
// trajectory can have fits. On the drops of simulated patterns a pair takes
// about 13 bits.
//
// Bits are packed from the most significant end of 64-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace origin {

// Exp-Golomb orders of the two offsets: the first trajectory's offset (with
// "not met" as its code 0) and the second's, fitted to the offsets' spread.
constexpr unsigned kFirstOffsetOrder = 3;
constexpr unsigned kSecondOffsetOrder = 4;

// Writes the outcomes of a row's searches in pair order.
class EndCellWriter {
public:
    // Forgets what was written; the words' storage is kept.
    void clear();
    // A pair whose search did not meet (no point).
    void putMissed();
    // A pair that met, ending `offsetA` segments from its start segment on
    // the first trajectory and `offsetB` on the second (any int).
    void putMet(int offsetA, int offsetB);
    // Ends the code: writes out the last partial word. Nothing may be put
    // after it.
    void finish();
    // The finished code; empty when nothing was put.
    const std::vector<uint64_t>& words() const { return words_; }

private:
    // Appends the low `count` bits of `value` (1 to 64 bits; higher bits zero).
    void putBits(uint64_t value, unsigned count);
    // Appends the Exp-Golomb code of order `order` of `value` (below 2³²).
    void putExpGolomb(uint64_t value, unsigned order);

    std::vector<uint64_t> words_;
    uint64_t pending_ = 0;    // the bits not yet in a word, at the low end
    unsigned pendingBits_ = 0; // 0 to 63
};

// One pair's outcome as read back.
struct EndCellOffsets {
    bool met = false;
    int offsetA = 0; // segments, end minus start on the first trajectory
    int offsetB = 0; // on the second
};

// Reads a finished code (EndCellWriter::words) in the order it was written.
// Reading past the outcomes written is a fault (asserted in debug builds).
class EndCellReader {
public:
    EndCellReader() = default;
    EndCellReader(const uint64_t* words, size_t wordCount) : words_(words), wordCount_(wordCount) {}
    // The next pair's outcome.
    EndCellOffsets next();

private:
    // The 64 bits from the reading position on (zeros past the code's end).
    uint64_t peek() const;
    // The Exp-Golomb code of order `order` at the reading position, consumed.
    uint64_t getExpGolomb(unsigned order);

    const uint64_t* words_ = nullptr;
    size_t wordCount_ = 0;
    size_t position_ = 0; // bits read
};

// The zigzag mapping of an offset to a count and back: 0, -1, 1, -2, ...
// become 0, 1, 2, 3, ...
inline uint64_t zigzag(int offset)
{
    const int64_t wide = offset;
    return static_cast<uint64_t>(wide >= 0 ? 2 * wide : -2 * wide - 1);
}
inline int unzigzag(uint64_t count)
{
    const int64_t half = static_cast<int64_t>(count >> 1);
    return static_cast<int>((count & 1u) ? -half - 1 : half);
}

} // namespace origin
