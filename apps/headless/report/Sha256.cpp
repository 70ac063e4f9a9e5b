/*
 * Computes SHA-256 digests of bytes in memory or of a file. sha256OfFile reads the file whole and
 * hands the bytes to sha256Hex, which feeds compressBlock the full 64-byte blocks first and the
 * padded tail last. The eight-word state carries the result from block to block, so the blocks
 * must go through in message order.
 */
#include "apps/headless/report/Sha256.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace headless {
namespace {

// compressBlock takes one word per round, by round number, so both the values and their order
// decide the digest.
constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Valid for n from 1 to 31; at 0 the left shift would be by 32, which is undefined for a 32-bit
// value. Rotating 1 right by 1 gives 0x80000000.
std::uint32_t rotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into the hash state.
void compressBlock(std::array<std::uint32_t, 8>& state, const unsigned char* block)
{
    std::uint32_t w[64];
    // Reads big-endian whatever the host's byte order: bytes 01 02 03 04 become 0x01020304.
    // Widening before the shift keeps a byte of 0x80 or more from running into the sign bit of an
    // int.
    for (int t = 0; t < 16; ++t)
        w[t] = std::uint32_t(block[4 * t]) << 24 | std::uint32_t(block[4 * t + 1]) << 16 |
               std::uint32_t(block[4 * t + 2]) << 8 | std::uint32_t(block[4 * t + 3]);
    // Each word builds on those 2, 7, 15 and 16 places back, so t must rise. The sums wrap modulo
    // 2^32, as the algorithm requires.
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = rotateRight(w[t - 15], 7) ^ rotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[t - 2], 17) ^ rotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // The rounds work on a copy, because the state from before the block is added back at the end.
    std::array<std::uint32_t, 8> v = state;
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t s1 = rotateRight(v[4], 6) ^ rotateRight(v[4], 11) ^ rotateRight(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + kRoundConstants[t] + w[t];
        const std::uint32_t s0 = rotateRight(v[0], 2) ^ rotateRight(v[0], 13) ^ rotateRight(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + majority;
        // The whole new array is built from the old values before it is assigned, so no element
        // sees another's update.
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int k = 0; k < 8; ++k) state[k] += v[k];
}

} // namespace

std::string sha256Hex(const unsigned char* data, size_t size)
{
    std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // A size of 130 gives 128 here: two full blocks, with 2 bytes left for the tail.
    size_t whole = size - size % 64;
    for (size_t offset = 0; offset < whole; offset += 64) compressBlock(state, data + offset);

    // The tail, the 0x80 marker, zeros and the message length in bits.
    unsigned char tail[128] = {};
    const size_t rest = size - whole;
    // An empty input may come with a null pointer, which must not reach memcpy.
    if (rest > 0) std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The marker and the 8 length bytes need 9 bytes after the rest: 55 left over still fill one
    // block exactly, while 56 need a second.
    const size_t tailSize = rest < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t(size) * 8;
    // Writes the length big-endian at the very end: 3 bytes are 24 bits, so the last byte is 0x18
    // and the seven before it are 0.
    for (int k = 0; k < 8; ++k) tail[tailSize - 1 - k] = static_cast<unsigned char>(bits >> (8 * k));
    for (size_t offset = 0; offset < tailSize; offset += 64) compressBlock(state, tail + offset);

    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Takes the highest four bits first and keeps leading zeros, so each word gives exactly 8
    // digits.
    for (std::uint32_t word : state)
        for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(word >> shift) & 0xf];
    return hex;
}

bool sha256OfFile(const std::string& path, std::string& digestHex, std::uint64_t& size, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Holds the whole file, so memory use grows with the file's size.
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. It has to
    // be asked before fclose ends the stream.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = path + ": read error";
        return false;
    }
    // The size counts the bytes that were hashed, so it matches the digest. Both outputs are left
    // untouched when the function returns false.
    size = bytes.size();
    digestHex = sha256Hex(bytes.data(), bytes.size());
    return true;
}

} // namespace headless
