/*
 * Packs each three bytes into a 24-bit group and writes it as four 6-bit letters, padding a short
 * last group.
 */
#include "apps/headless/report/Base64.h"

#include <algorithm>

namespace headless {

std::string base64Encode(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t k = 0; k < bytes.size(); k += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - k);
        unsigned group = 0;
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[k + j]) : 0u);
        // One byte "M" gives group 0x4d0000, so indices 19 and 16, then padding: "TQ==".
        for (size_t j = 0; j < 4; ++j) text += j <= count ? kAlphabet[(group >> (18 - 6 * j)) & 0x3f] : '=';
    }
    return text;
}

} // namespace headless
