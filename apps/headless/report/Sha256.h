// The SHA-256 digest (FIPS 180-4) of a file, so that a report names exactly
// which bytes it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace headless {

// Digest of `size` bytes at `data`, as 64 lower-case hexadecimal digits.
// Zero bytes give the digest of the empty message.
std::string sha256Hex(const unsigned char* data, size_t size);

// Digest and size (bytes) of the file at `path`; false with `error` naming
// the file when it cannot be opened or read.
bool sha256OfFile(const std::string& path, std::string& digestHex, std::uint64_t& size, std::string& error);

} // namespace headless
