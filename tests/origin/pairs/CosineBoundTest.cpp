// The angle test as a comparison of cosines: for every float cosine in
// [-1, 1] (and beyond it, and not a number) the comparison with the bound
// decides as std::acos(cosine) > threshold does.
#include "origin/pairs/CosineBound.h"
#include "origin/estimate/OriginEstimate.h"

#include <gtest/gtest.h>

#include <osg/Math>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

float nextUp(float value) { return std::nextafter(value, std::numeric_limits<float>::infinity()); }
float nextDown(float value) { return std::nextafter(value, -std::numeric_limits<float>::infinity()); }

// The floats from `first` to `last` (both in [-1, 1], first <= last) in
// increasing order: how many angles rose from one float to the next, and how
// many of them decide the test of `threshold` against `bound` otherwise than
// acos does.
struct SweepResult {
    long rises = 0;
    long mismatches = 0;
};

SweepResult sweep(float first, float last, float threshold, float bound)
{
    SweepResult result;
    float previousAngle = std::acos(first);
    for (float cosine = first;; cosine = nextUp(cosine)) {
        const float angle = std::acos(cosine);
        if (angle > previousAngle) ++result.rises;
        if ((angle > threshold) != origin::angleAbove(cosine, bound)) ++result.mismatches;
        previousAngle = angle;
        if (cosine == last) break;
    }
    return result;
}

// Every float of [-1, 1], in four parts side by side (each part starts at
// the last float of the one before, so that no step between neighbours is
// left out): acos never rises, and the default 20° threshold is decided
// exactly. The bisection that finds a bound relies on the first alone.
TEST(CosineBound, AcosNeverRisesAndEveryFloatDecidesAsAcosDoes)
{
    const float threshold = origin::angleThreshold(20.0f);
    const float bound = origin::cosineBound(threshold);
    const float edges[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    std::vector<SweepResult> results(4);
    std::vector<std::thread> parts;
    for (size_t k = 0; k < 4; ++k)
        parts.emplace_back([&, k] { results[k] = sweep(edges[k], edges[k + 1], threshold, bound); });
    for (std::thread& part : parts) part.join();
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(results[k].rises, 0) << "part from " << edges[k];
        EXPECT_EQ(results[k].mismatches, 0) << "part from " << edges[k];
    }
}

struct ThresholdCase {
    const char* name;
    float threshold; // radians
};

void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << c.name; }

class CosineBoundAt : public ::testing::TestWithParam<ThresholdCase> {};

// Around the bound, at the ends of [-1, 1] and beyond them, and at cosines
// that are not a number, the comparison decides as acos does.
TEST_P(CosineBoundAt, DecidesAsAcosAroundTheBoundAndAtTheEnds)
{
    const float threshold = GetParam().threshold;
    const float bound = origin::cosineBound(threshold);
    std::vector<float> cosines = {-1.0f, 1.0f, -0.0f, 0.0f, nextDown(-1.0f), nextUp(1.0f), -2.0f, 2.0f,
                                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity()};
    float below = bound;
    float above = bound;
    for (int k = 0; k < 2000; ++k) {
        cosines.push_back(below);
        cosines.push_back(above);
        below = nextDown(below);
        above = nextUp(above);
    }
    for (float cosine : cosines)
        EXPECT_EQ(std::acos(cosine) > threshold, origin::angleAbove(cosine, bound))
            << "cosine " << cosine << ", bound " << bound;
}

// The cached bound is the bound of the threshold asked for, whichever was
// asked before.
TEST_P(CosineBoundAt, TheCachedBoundFollowsTheThreshold)
{
    const float threshold = GetParam().threshold;
    const float expected = origin::cosineBound(threshold);
    const float others[] = {origin::angleThreshold(20.0f), -1.0f, 3.0f};
    for (float other : others) {
        origin::cosineBoundForRows(other);
        const float cached = origin::cosineBoundForRows(threshold);
        EXPECT_EQ(std::memcmp(&cached, &expected, sizeof cached), 0) << "after " << other;
    }
}

const ThresholdCase kThresholds[] = {
    {"Zero", 0.0f},
    {"NegativeZero", -0.0f},
    {"OneDegree", origin::angleThreshold(1.0f)},
    {"TwentyDegrees", origin::angleThreshold(20.0f)},
    {"NinetyDegrees", origin::angleThreshold(90.0f)},
    {"OneSeventyNineDegrees", origin::angleThreshold(179.0f)},
    {"Pi", static_cast<float>(osg::PI)},
    {"AbovePi", 4.0f},
    {"Negative", -0.3f},
    {"NotANumber", std::numeric_limits<float>::quiet_NaN()},
};
INSTANTIATE_TEST_SUITE_P(Thresholds, CosineBoundAt, ::testing::ValuesIn(kThresholds),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

} // namespace
