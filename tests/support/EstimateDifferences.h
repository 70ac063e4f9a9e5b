// What differs between two datasets' origin estimates, bit for bit.
#pragma once

#include "dataset/Gorix.h"
#include "tests/support/SameBits.h"

#include <string>

namespace testsupport {

// " origin", " standardDeviation" and " label" for each of the estimate's
// results that differs between `a` and `b`; empty when none does.
inline std::string estimateDifferences(const Gorix& a, const Gorix& b)
{
    std::string found;
    if (!sameBits(a.origin, b.origin)) found += " origin";
    if (!sameBits(a.standardDeviation, b.standardDeviation)) found += " standardDeviation";
    if (a.originLabel->getLabel() != b.originLabel->getLabel()) found += " label";
    return found;
}

} // namespace testsupport
