// The lower bound on the spread of a part of the points never exceeds the
// deviation the estimate computes for the whole (its mean by meanOf, its
// squared distances in single precision), for clouds of every size and
// scale, and comes close to it once every point is known.
#include "origin/estimate/DeviationBound.h"
#include "origin/estimate/OriginEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// The deviation the estimate gives for `rows` of points.
double estimateDeviation(const origin::PointRows& rows)
{
    const origin::RowTotal total = origin::totalOf(rows, rows.size());
    return origin::sampleDeviation(rows, rows.size(), total.count, origin::meanOf(total));
}

struct Cloud {
    const char* name;
    double centre; // m, on every axis
    double spread; // m, the points' half-width about the centre
    int points;
    int rows;
    // The deviation is the exact one but for rounding: spread far above the
    // float spacing at the centre, squares within single precision's range.
    bool exactSpread;
};

void PrintTo(const Cloud& cloud, std::ostream* out) { *out << cloud.name; }

// `cloud.points` points in `cloud.rows` rows (the last rows take the rest).
origin::PointRows pointsOf(const Cloud& cloud, std::mt19937& random)
{
    std::uniform_real_distribution<double> offset(-cloud.spread, cloud.spread);
    origin::PointRows rows(static_cast<size_t>(cloud.rows));
    for (int k = 0; k < cloud.points; ++k)
        rows[static_cast<size_t>(k % cloud.rows)].push_back(
            osg::Vec3f(static_cast<float>(cloud.centre + offset(random)), static_cast<float>(cloud.centre + offset(random)),
                       static_cast<float>(cloud.centre - offset(random))));
    return rows;
}

const Cloud kClouds[] = {
    {"TwoPoints", 1.0, 0.3, 2, 1, true},
    {"ThreePointsFarOut", 1.0e6, 0.5, 3, 2, false},        // points 1/16 m apart in single precision
    {"Ten", 0.0, 1.0, 10, 3, true},
    {"TightAtMetres", 1.2, 1.0e-6, 50, 7, false},          // spread of a few float steps
    {"Huge", 1.0e30, 1.0e24, 40, 5, false},                // squares beyond single precision: infinite
    {"TinyBelowNormalSquares", 1.0e-22, 1.0e-25, 40, 5, false}, // squares below 2⁻¹²⁶ m²
    {"Thousands", 0.8, 0.4, 5000, 100, true},
    {"SumLosesPoints", 1000.0, 0.01, 200000, 400, false},  // the single-precision sum drifts
};

class DeviationBoundCloud : public ::testing::TestWithParam<Cloud> {};

// Every prefix of the rows, with the count still possible from exactly the
// final one up to twice it: the bound stays at or below the deviation.
TEST_P(DeviationBoundCloud, NeverExceedsTheDeviationItBounds)
{
    const Cloud& cloud = GetParam();
    std::mt19937 random(7);
    for (int trial = 0; trial < 40; ++trial) {
        const origin::PointRows rows = pointsOf(cloud, random);
        const double deviation = estimateDeviation(rows);
        origin::DeviationBound bound;
        for (const std::vector<osg::Vec3f>& row : rows) {
            bound.addPoints(row);
            for (size_t extra : {size_t(0), size_t(1), static_cast<size_t>(cloud.points)}) {
                const double lower = bound.lowerBound(static_cast<size_t>(cloud.points) + extra);
                ASSERT_LE(lower, deviation) << "trial " << trial << ", " << bound.count() << " points known, "
                                            << extra << " more possible";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, DeviationBoundCloud, ::testing::ValuesIn(kClouds),
                         [](const ::testing::TestParamInfo<Cloud>& info) { return std::string(info.param.name); });

// With every point known and no other possible, the bound of a spread well
// above the rounding lies within 0.01 % of the deviation (a bound that skips
// nothing is no use).
TEST(DeviationBound, ComesCloseOnceEveryPointIsKnown)
{
    std::mt19937 random(11);
    for (const Cloud& cloud : kClouds) {
        if (!cloud.exactSpread) continue;
        const origin::PointRows rows = pointsOf(cloud, random);
        const double deviation = estimateDeviation(rows);
        origin::DeviationBound bound;
        for (const std::vector<osg::Vec3f>& row : rows) bound.addPoints(row);
        EXPECT_GT(bound.lowerBound(static_cast<size_t>(cloud.points)), deviation * (1.0 - 1.0e-4)) << cloud.name;
    }
}

// Points that single precision cannot tell apart after rounding the mean:
// many copies of two neighbouring floats, where the squared distances'
// roundings all fall the same way.
TEST(DeviationBound, NeverExceedsTheDeviationOfNeighbouringFloats)
{
    for (float base : {1.0f, 3.0f, 1000.0f, 1.0e20f}) {
        const float next = std::nextafter(base, 2.0f * base);
        for (int copies : {1, 2, 3, 7, 100, 1001}) {
            origin::PointRows rows(1);
            for (int k = 0; k < copies; ++k) rows[0].push_back(osg::Vec3f(base, next, base));
            rows[0].push_back(osg::Vec3f(next, base, next));
            origin::DeviationBound bound;
            bound.addPoints(rows[0]);
            EXPECT_LE(bound.lowerBound(rows[0].size()), estimateDeviation(rows)) << base << " x " << copies;
        }
    }
}

TEST(DeviationBound, GivesNoBoundWithoutTwoPointsOrRoomForThem)
{
    origin::DeviationBound bound;
    EXPECT_EQ(bound.lowerBound(10), 0.0);
    bound.addPoints({osg::Vec3f(1.0f, 2.0f, 3.0f)});
    EXPECT_EQ(bound.lowerBound(10), 0.0) << "one point has no spread";
    bound.addPoints({osg::Vec3f(2.0f, 2.0f, 3.0f), osg::Vec3f(1.0f, 3.0f, 3.0f)});
    EXPECT_GT(bound.lowerBound(3), 0.0);
    EXPECT_EQ(bound.lowerBound(2), 0.0) << "fewer possible than known is no set of points";
    bound.addPoints({osg::Vec3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)});
    EXPECT_TRUE(std::isnan(bound.lowerBound(10))) << "a point that is not a number bounds nothing";
}

} // namespace
