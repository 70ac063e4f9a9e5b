/*
 * Turns the outcomes of a row's searches into one run of bits and back. The writer gathers bits in
 * a pending word, moves each full word to the vector, and needs finish before the words are read.
 * The reader undoes each code by counting its leading zeros. No pair count is stored, so the
 * caller must know how many outcomes to read.
 */
#include "origin/pairs/EndCellCode.h"

#include <cassert>

namespace origin {
namespace {

// Bits of `value` up to its highest set bit; 0 for 0.
unsigned bitLength(uint64_t value) { return value == 0 ? 0u : 64u - static_cast<unsigned>(__builtin_clzll(value)); }

} // namespace

void EndCellWriter::clear()
{
    words_.clear();
    pending_ = 0;
    pendingBits_ = 0;
}

void EndCellWriter::putMissed() { putExpGolomb(0, kFirstOffsetOrder); }

void EndCellWriter::putMet(int offsetA, int offsetB)
{
    // The added 1 keeps code 0 for a miss: a miss is the four bits 1000, offset 0 is 1001.
    putExpGolomb(zigzag(offsetA) + 1, kFirstOffsetOrder);
    putExpGolomb(zigzag(offsetB), kSecondOffsetOrder);
}

void EndCellWriter::finish()
{
    // Also avoids a shift by 64, which is undefined.
    if (pendingBits_ == 0) return;
    words_.push_back(pending_ << (64 - pendingBits_));
    pending_ = 0;
    pendingBits_ = 0;
}

void EndCellWriter::putBits(uint64_t value, unsigned count)
{
    assert(count >= 1 && count <= 64 && "a put writes 1 to 64 bits");
    // Pieces of at most 32 bits complete at most one word and keep every shift below 64.
    if (count > 32) {
        putBits(value >> 32, count - 32);
        putBits(value & 0xffffffffu, 32);
        return;
    }
    const unsigned total = pendingBits_ + count;
    if (total < 64) {
        pending_ = (pending_ << count) | value;
        pendingBits_ = total;
        return;
    }
    // The word fills up: its last 64 - pendingBits_ bits are value's highest.
    const unsigned over = total - 64;
    words_.push_back((pending_ << (count - over)) | (value >> over));
    pending_ = over == 0 ? 0 : value & ((uint64_t{1} << over) - 1);
    pendingBits_ = over;
}

void EndCellWriter::putExpGolomb(uint64_t value, unsigned order)
{
    // value + 2^order in its bits after as many zeros as it has bits beyond
    // the order's, less one.
    assert(value < (uint64_t{1} << 33) && "an offset's code fits in 64 bits");
    const uint64_t shifted = value + (uint64_t{1} << order);
    const unsigned length = bitLength(shifted);
    // For value 9 at order 3, shifted is 17, five bits long, so six bits are written: 010001.
    putBits(shifted, 2 * length - 1 - order);
}

uint64_t EndCellReader::peek() const
{
    const size_t word = position_ >> 6;
    const unsigned offset = static_cast<unsigned>(position_ & 63u);
    if (word >= wordCount_) return 0;
    uint64_t bits = words_[word] << offset;
    // At offset 0 the word is already whole, and the shift would be by 64.
    if (offset != 0 && word + 1 < wordCount_) bits |= words_[word + 1] >> (64 - offset);
    return bits;
}

uint64_t EndCellReader::getExpGolomb(unsigned order)
{
    const uint64_t bits = peek();
    assert(bits != 0 && "read past the outcomes written");
    const unsigned zeros = static_cast<unsigned>(__builtin_clzll(bits));
    const unsigned valueBits = zeros + 1 + order;
    position_ += zeros + valueBits;
    // Reading 010001 at order 3: one zero, five value bits, 17 - 8 = 9.
    return ((bits << zeros) >> (64 - valueBits)) - (uint64_t{1} << order);
}

EndCellOffsets EndCellReader::next()
{
    EndCellOffsets outcome;
    const uint64_t first = getExpGolomb(kFirstOffsetOrder);
    if (first == 0) return outcome;
    outcome.met = true;
    outcome.offsetA = unzigzag(first - 1);
    outcome.offsetB = unzigzag(getExpGolomb(kSecondOffsetOrder));
    return outcome;
}

} // namespace origin
