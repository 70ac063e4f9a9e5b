// The mean and spread of many points: the single-precision sum until it
// loses points, no points at all, and counts past 2³¹.
#include "origin/estimate/OriginEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A cloud of closest-approach points 10 cm around (1, 0.2, 1.2) m, and the
// same row of them taken `rows` times into one total.
std::vector<osg::Vec3f> pointCloudRow()
{
    std::vector<osg::Vec3f> row;
    for (int k = 0; k < 4096; ++k) {
        const float t = static_cast<float>(k);
        row.emplace_back(1.0f + 0.1f * std::sin(t), 0.2f + 0.1f * std::cos(1.3f * t), 1.2f + 0.1f * std::sin(0.7f * t));
    }
    return row;
}

struct SumCase {
    const char* name;
    int rows;                // times the 4,096-point row is added
    bool singleLosesPoints;  // the single-precision mean has drifted from the true one
};

class MeanOfManyPoints : public ::testing::TestWithParam<SumCase> {};

TEST_P(MeanOfManyPoints, IsTheSinglePrecisionMeanUntilThatSumLosesPoints)
{
    const SumCase& c = GetParam();
    const std::vector<osg::Vec3f> row = pointCloudRow();
    origin::RowTotal total;
    osg::Vec3f singleSum(0.0f, 0.0f, 0.0f);
    osg::Vec3d exactSum(0.0, 0.0, 0.0);
    for (int r = 0; r < c.rows; ++r) {
        origin::addRow(total, row);
        for (const osg::Vec3f& p : row) {
            singleSum += p;
            exactSum += osg::Vec3d(p);
        }
    }
    const float n = static_cast<float>(total.count);
    const osg::Vec3f singleMean(singleSum.x() / n, singleSum.y() / n, singleSum.z() / n);
    const osg::Vec3d exactMean = exactSum / static_cast<double>(total.count);
    const osg::Vec3f mean = origin::meanOf(total);

    EXPECT_EQ(total.count, c.rows * 4096);
    EXPECT_EQ((osg::Vec3d(singleMean) - exactMean).length() > 0.01, c.singleLosesPoints)
        << "the single-precision sum of " << total.count << " points";
    if (c.singleLosesPoints) {
        EXPECT_LT((osg::Vec3d(mean) - exactMean).length(), 1.0e-6);
    } else {
        EXPECT_EQ(mean.x(), singleMean.x());
        EXPECT_EQ(mean.y(), singleMean.y());
        EXPECT_EQ(mean.z(), singleMean.z());
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, MeanOfManyPoints,
                         ::testing::Values(SumCase{"OneRow", 1, false}, SumCase{"AQuarterMillion", 64, false},
                                           SumCase{"SixteenMillion", 4096, true}),
                         [](const ::testing::TestParamInfo<SumCase>& info) { return std::string(info.param.name); });

TEST(MeanOfNoPoints, IsNotFinite)
{
    const osg::Vec3f mean = origin::meanOf(origin::RowTotal());
    EXPECT_FALSE(std::isfinite(mean.x()));
}

} // namespace

namespace {

// All to all, some 46,000 drops have more than 2³¹ pairs that meet. The
// count's arithmetic alone, past that size: a total that already holds
// `before` points at `at`, and a row of four more.
struct WideCountCase {
    const char* name;
    int64_t before;
};

class CountPastTwoToThe31 : public ::testing::TestWithParam<WideCountCase> {};

TEST_P(CountPastTwoToThe31, GivesTheMeanAndDeviationOfThePoints)
{
    const WideCountCase& c = GetParam();
    const osg::Vec3d at(0.9, 0.8, 1.1);
    origin::RowTotal total;
    total.count = c.before;
    total.wideSum = at * static_cast<double>(c.before);
    total.sum = osg::Vec3f(total.wideSum);
    origin::addRow(total, std::vector<osg::Vec3f>(4, osg::Vec3f(at)));

    EXPECT_EQ(total.count, c.before + 4);
    const osg::Vec3f mean = origin::meanOf(total);
    EXPECT_LT((osg::Vec3d(mean) - at).length(), 1.0e-6) << mean.x() << " " << mean.y() << " " << mean.z();
    // Squared distances of 1 cm² a point: a deviation of 1 cm.
    const double squaredSum = 1.0e-4 * static_cast<double>(total.count - 1);
    EXPECT_NEAR(origin::deviationOf(squaredSum, total.count), 0.01, 1.0e-12);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountPastTwoToThe31,
                         ::testing::Values(WideCountCase{"JustBelow", (int64_t{1} << 31) - 6},
                                           WideCountCase{"AcrossTwoToThe31", (int64_t{1} << 31) - 2},
                                           WideCountCase{"PastTwoToThe32", (int64_t{1} << 32) + 1000}),
                         [](const ::testing::TestParamInfo<WideCountCase>& info) { return std::string(info.param.name); });

} // namespace
