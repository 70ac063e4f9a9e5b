/*
 * Scans a stain line's numbers and checks that they are finite, as separate steps so callers can
 * report each failure differently.
 */
#include "io/StainLine.h"

#include <cassert>
#include <cmath>
#include <cstdio>

namespace stain {

bool readNumbers(const char* line, float* values, int count)
{
    assert(count == 7 || count == 8);
    float v[8] = {};
    const int read = std::sscanf(line, "%f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // A blank line gives EOF, which is negative, and fails here too, leaving `values` untouched.
    if (read < count) return false;
    for (int k = 0; k < count; ++k) values[k] = v[k];
    return true;
}

bool allFinite(const float* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(values[k])) return false;
    return true;
}

} // namespace stain
