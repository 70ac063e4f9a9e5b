// The fields in which two origin fits differ bit for bit, for the tests that
// compare fits computed two ways.
#pragma once

#include "origin/fit/OriginFit.h"

#include <string>

namespace testsupport {

// Every field in which two fits differ, as text (the `kept` flag aside);
// empty when they are the same bit for bit.
std::string fitDifferences(const originfit::OriginFitResult& a, const originfit::OriginFitResult& b);

// The drops whose length-limit windows in the two bases differ, as text.
std::string lengthLimitDifferences(const originfit::FitBasis& a, const originfit::FitBasis& b);

} // namespace testsupport
