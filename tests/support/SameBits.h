// Whether two values of a trivially copyable type are the same bit for bit:
// the results that must not change with threads, reuse or a second pass are
// compared this way, not by value (which takes -0 for 0 and no NaN for
// itself).
#pragma once

#include <cstring>
#include <type_traits>

namespace testsupport {

template <class T>
bool sameBits(const T& a, const T& b)
{
    static_assert(std::is_trivially_copyable<T>::value, "compared as bytes");
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace testsupport
