// The fit's options: the defaults run the fit the plug-in runs, bit for bit,
// and options that cannot run a fit give none and say so.
#include "origin/fit/OriginFit.h"
#include "tests/support/FitDifferences.h"
#include "tests/support/FitDropBuilders.h"
#include "sim/PatternSimulator.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Both tests fit the drops of one simulated wall pattern, built again by each with the same
// arguments, and give no starting point. The first sets a fit with default options against a fit
// with that argument left out. The second hands in iteration limits of 0 and -3 and checks how the
// refusal is reported.
std::vector<originfit::FitDrop> wallDrops()
{
    return testsupport::fitDropsOfStains(stainsim::simulatePattern(stainsim::oneWallPattern(30, 5)),
                                         testsupport::StainRecord::speeds, originfit::FitNoise());
}

// The first test expects a fit from this start, so the NaN stands for no starting point and is not
// an error.
const osg::Vec3d kNoStart(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);

TEST(FitOptions, DefaultsFitAsTheUnsetArgumentsDo)
{
    const std::vector<originfit::FitDrop> drops = wallDrops();
    const originfit::FitOptions defaults;
    EXPECT_EQ(defaults.problem(), nullptr);
    EXPECT_EQ(defaults.maxIterations, originfit::kMaxIterations);
    const originfit::OriginFitResult withOptions =
        originfit::fitOrigin(drops, kNoStart, originfit::FitNoise(), nullptr, defaults);
    const originfit::OriginFitResult plain = originfit::fitOrigin(drops, kNoStart, originfit::FitNoise());
    // Two failed fits could also agree, so the comparison below counts only once this fit has
    // succeeded.
    ASSERT_TRUE(plain.fitted);
    EXPECT_EQ(testsupport::fitDifferences(withOptions, plain), "");
}

TEST(FitOptions, ThatCannotRunGiveNoFitAndSayWhy)
{
    const std::vector<originfit::FitDrop> drops = wallDrops();
    for (int iterations : {0, -3}) {
        SCOPED_TRACE(iterations);
        originfit::FitOptions options;
        options.maxIterations = iterations;
        // The next line builds a std::string from this pointer, which must not be null.
        ASSERT_NE(options.problem(), nullptr);
        EXPECT_NE(std::string(options.problem()).find("maxIterations"), std::string::npos);
        const originfit::OriginFitResult fit = originfit::fitOrigin(drops, kNoStart, originfit::FitNoise(), nullptr, options);
        EXPECT_FALSE(fit.fitted);
        EXPECT_EQ(fit.termination, originfit::FitTermination::invalidOptions);
        EXPECT_STREQ(originfit::terminationName(fit.termination), "invalid options");
        EXPECT_EQ(fit.usableDrops, static_cast<int>(drops.size()));
        // A refused fit still gives one residual for each drop, all of them -1.
        EXPECT_EQ(fit.residuals, std::vector<double>(drops.size(), -1.0));
    }
}

} // namespace
