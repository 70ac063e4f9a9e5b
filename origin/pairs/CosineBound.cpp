#include "origin/pairs/CosineBound.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace origin {
namespace {

// A key for every float that orders as the floats do (-0 just below +0), so
// that the floats between two of them are the keys between theirs.
uint32_t orderedKey(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

float floatOfKey(uint32_t key)
{
    const uint32_t bits = (key & 0x80000000u) ? (key & 0x7fffffffu) : ~key;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool angleNotAbove(float cosine, float threshold) { return !(std::acos(cosine) > threshold); }

} // namespace

float cosineBound(float threshold)
{
    // The angles fall from π at -1 to 0 at 1, so "not above" holds from some
    // key on: the first such key in [-1, one past 1).
    uint32_t low = orderedKey(-1.0f);
    uint32_t high = orderedKey(1.0f) + 1;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (angleNotAbove(floatOfKey(middle), threshold))
            high = middle;
        else
            low = middle + 1;
    }
    return floatOfKey(low);
}

float cosineBoundForRows(float threshold)
{
    thread_local uint32_t lastThreshold = orderedKey(0.0f);
    thread_local float lastBound = cosineBound(0.0f);
    const uint32_t key = orderedKey(threshold);
    if (key != lastThreshold) {
        lastBound = cosineBound(threshold);
        lastThreshold = key;
    }
    return lastBound;
}

} // namespace origin
