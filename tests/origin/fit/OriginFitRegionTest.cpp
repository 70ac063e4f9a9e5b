// The fit's 90 % region: the share of a normal cloud inside its ellipsoid
// and within each axis's half-width.
#include "origin/fit/OriginFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The region's constants against their distributions, worked out here from
// the closed forms: the χ² distribution with 3 degrees of freedom holds
// erf(√(x/2)) - √(2x/π) e^(-x/2) below x, and the normal distribution
// ½ erfc(-z/√2) below z.
TEST(OriginFitRegion, HoldsNinetyPercentInTheEllipsoidAndAlongEachAxis)
{
    const double x = originfit::kRegionMahalanobisSquared;
    const double insideEllipsoid = std::erf(std::sqrt(x / 2.0)) - std::sqrt(2.0 * x / M_PI) * std::exp(-x / 2.0);
    EXPECT_NEAR(insideEllipsoid, 0.90, 1e-3);
    const double z = originfit::kAxisQuantile;
    const double insideAxis = 1.0 - std::erfc(z / std::sqrt(2.0)); // within ±z
    EXPECT_NEAR(insideAxis, 0.90, 1e-3);
}

} // namespace
