// What the fitted region of origin promises whatever its model's details:
// the systematic floor under every half-width and semi-axis, the robust cost
// made of its three zones, and the down-weighted drops exactly those beyond
// Huber's threshold. Each fit is the one a file gets at loading.
#include "tests/support/PluginFixture.h"

#include "origin/fit/OriginFit.h"

#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The constants of the fit as the README states them, written out here.
constexpr double kDefaultFloor = 0.015;     // m
constexpr double kAxisQuantile = 1.645;     // per-axis half-width in σ
constexpr double kRegionSemiAxisSigma = 2.5; // √6.25, the joint region's semi-axis in σ
constexpr double kHuber = 2.5;              // normalised residual where a drop starts to be down-weighted
constexpr double kTail = 10.0;              // and where its pull starts to fade

// Huber's cost of a drop's normalised residual e up to kTail, then the
// bounded tail: the cost F is the sum of these over the drops used.
double robustCostOf(double e)
{
    const double k = kHuber;
    const double r = kTail;
    if (e <= k) return e * e;
    if (e <= r) return 2.0 * k * e - k * k;
    return 2.0 * k * r - k * k + k * r * (1.0 - r * r / (e * e));
}

class OriginFitInvariants : public testsupport::PluginFixture {
protected:
    const originfit::OriginFitResult& fitOf(const std::string& name, const std::vector<stainsim::Stain>& stains)
    {
        EXPECT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stains));
        Gorix* dataset = open(scratch.pathOf(name));
        EXPECT_NE(dataset, nullptr);
        return dataset->fit.result;
    }
    const originfit::OriginFitResult& fitOfExample(const std::string& file)
    {
        Gorix* dataset = open(std::string(GORIX_EXAMPLES) + "/" + file);
        EXPECT_NE(dataset, nullptr);
        return dataset->fit.result;
    }
};

// Noise-free fast patterns: the drops' own noise allows far less than the
// floor, so the floor is what the region shows, and never less.
struct FloorCase {
    const char* name;
    stainsim::PatternSettings (*pattern)(int drops, unsigned seed);
    double floor; // m, 0 for the default
};

const FloorCase kFloorCases[] = {
    {"OneWallDefaultFloor", stainsim::oneWallPattern, 0.0},
    {"TwoWallsDefaultFloor", stainsim::twoWallPattern, 0.0},
    {"WallAndFloorDefaultFloor", stainsim::wallAndFloorPattern, 0.0},
    {"TwoWallsFourCentimetreFloor", stainsim::twoWallPattern, 0.04},
};

void PrintTo(const FloorCase& c, std::ostream* out) { *out << c.name; }

class OriginFitFloor : public OriginFitInvariants, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(OriginFitFloor, EveryHalfWidthAndSemiAxisIsAtLeastTheFloorsShare)
{
    const FloorCase& c = GetParam();
    const double floor = c.floor > 0.0 ? c.floor : kDefaultFloor;
    if (c.floor > 0.0) plugin->fitNoise.systematicFloor = c.floor;
    const originfit::OriginFitResult& fit = fitOf("clean.nfix", stainsim::simulatePattern(c.pattern(20, 5)));
    ASSERT_TRUE(fit.fitted);
    const double tolerance = 1e-12;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GE(fit.axisHalfWidths[axis], kAxisQuantile * floor * (1.0 - tolerance)) << "axis " << axis;
        EXPECT_GE(fit.semiAxes[axis], kRegionSemiAxisSigma * floor * (1.0 - tolerance)) << "semi-axis " << axis;
    }
    // Little above it along the best-pinned axis: the floor, not the drops'
    // noise, sets the region there.
    const double narrowest = std::min({fit.axisHalfWidths[0], fit.axisHalfWidths[1], fit.axisHalfWidths[2]});
    EXPECT_LT(narrowest, 2.0 * kAxisQuantile * floor);
}

INSTANTIATE_TEST_SUITE_P(NoiseFreePatterns, OriginFitFloor, ::testing::ValuesIn(kFloorCases),
                         [](const ::testing::TestParamInfo<FloorCase>& info) { return info.param.name; });

// One wall's stains, one turned 10° about its own direction (a residual
// between the thresholds) and two read the wrong way round (beyond the
// tail), beside the bundled noisy wall (residuals below and around 2.5).
std::vector<stainsim::Stain> stainsOfEveryZone()
{
    std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::oneWallPattern(20, 31));
    stains[4].betaDegrees += 10.0;
    stains[11].betaDegrees += 180.0;
    stains[17].betaDegrees += 180.0;
    return stains;
}

// Which zones of the robust cost the used drops' residuals fall in.
struct Zones {
    int belowHuber = 0;
    int betweenThresholds = 0;
    int beyondTail = 0;
};

Zones zonesOf(const originfit::OriginFitResult& fit)
{
    Zones zones;
    for (double e : fit.residuals) {
        if (e < 0.0) continue;
        if (e <= kHuber) ++zones.belowHuber;
        else if (e <= kTail) ++zones.betweenThresholds;
        else ++zones.beyondTail;
    }
    return zones;
}

TEST_F(OriginFitInvariants, TheCostIsTheSumOfTheRobustCostsOfTheResidualsInEachZone)
{
    const originfit::OriginFitResult& fit = fitOf("zones.nfix", stainsOfEveryZone());
    ASSERT_TRUE(fit.fitted);
    const Zones zones = zonesOf(fit);
    ASSERT_GT(zones.belowHuber, 0);
    ASSERT_GT(zones.betweenThresholds, 0) << "the turned stain lies below Huber's threshold";
    ASSERT_GT(zones.beyondTail, 0) << "no stain read the wrong way round lies beyond the tail";

    // The cost zone by zone: a wrong factor in one zone moves its share.
    double shares[3] = {0.0, 0.0, 0.0};
    int used = 0;
    for (double e : fit.residuals) {
        if (e < 0.0) continue;
        ++used;
        shares[e <= kHuber ? 0 : (e <= kTail ? 1 : 2)] += robustCostOf(e);
    }
    EXPECT_EQ(used, fit.dropsUsed);
    const double expected = shares[0] + shares[1] + shares[2];
    EXPECT_NEAR(fit.cost, expected, 1e-9 * expected)
        << "shares below, between and beyond the thresholds: " << shares[0] << ", " << shares[1] << ", " << shares[2];
}

TEST_F(OriginFitInvariants, TheDownWeightedDropsAreExactlyThoseBeyondHubersThreshold)
{
    struct Case {
        const char* what;
        const originfit::OriginFitResult* fit;
    };
    const Case cases[] = {
        {"one-wall-noisy.nfix", &fitOfExample("one-wall-noisy.nfix")},
        {"stains of every zone", &fitOf("zones.nfix", stainsOfEveryZone())},
    };
    bool someBetweenRootAndThreshold = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.fit->fitted);
        std::vector<int> beyond;
        for (size_t i = 0; i < c.fit->residuals.size(); ++i) {
            const double e = c.fit->residuals[i];
            if (e > kHuber) beyond.push_back(static_cast<int>(i));
            // A residual above √2.5 but not above 2.5 tells a comparison of
            // the squared residual with 2.5 from one with 2.5².
            someBetweenRootAndThreshold = someBetweenRootAndThreshold || (e > std::sqrt(kHuber) && e <= kHuber);
        }
        EXPECT_EQ(c.fit->downWeighted, beyond);
    }
    EXPECT_TRUE(someBetweenRootAndThreshold) << "no residual between √2.5 and 2.5: the cases tell nothing apart";
}

} // namespace
