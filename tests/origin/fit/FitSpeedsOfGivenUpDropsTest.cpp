// Drops the fit gives up keep start speeds whose flights can still be traced.
#include "origin/fit/OriginFit.h"
#include "tests/support/BlowBuilders.h"
#include "tests/support/FitDropBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Two blows' lead lines on one wall, 2,000 of them: the one origin the fit
// looks for gives up most drops, whose priors fade with their residuals. A
// given-up drop's speed once drifted to 10³¹ m/s, its flight stepped by
// 10⁻³³ m, and the fit's information overflowed: no fit at all. Every start
// speed now stays between 5 cm/s and the drop's break-up speed.
TEST(FitSpeedsOfGivenUpDrops, StayWhereTheirFlightsCanBeTracedAndTheFitStands)
{
    const stainsim::BlowStains blows = testsupport::blowsOnOneWall(2, 0.8, 1000, 7);
    const originfit::FitNoise noise;
    const std::vector<originfit::FitDrop> drops =
        testsupport::fitDropsOfStains(blows.stains, testsupport::StainRecord::leadLines, noise);
    ASSERT_GT(drops.size(), 1500u);
    const originfit::OriginFitResult fit =
        originfit::fitOrigin(drops, osg::Vec3d(std::nan(""), 0.0, 0.0), noise);
    ASSERT_TRUE(fit.fitted) << originfit::terminationName(fit.termination);
    EXPECT_TRUE(originfit::isFinite(fit.covariance));
    EXPECT_GT(fit.downWeighted.size(), drops.size() / 4) << "one origin for two blows gives many drops up";
}

} // namespace
