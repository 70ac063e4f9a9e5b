// Base64 (RFC 4648, with padding), for pictures embedded in a page as data
// URLs.
#pragma once

#include <string>

namespace headless {

// The Base64 text of `bytes`; empty for no bytes.
std::string base64Encode(const std::string& bytes);

} // namespace headless
