/*
 * Checks the label text of an origin estimate against snprintf's %d text for counts an int holds,
 * then against literal texts for larger ones. Mean and deviation stay the same throughout, so only
 * the count varies.
 */
#include "origin/estimate/EstimateLabel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const osg::Vec3f kMean(0.9f, 0.8f, 1.1f);

// The label as an int count formats it, for the counts an int holds.
std::string intLabel(int count)
{
    char text[1000];
    std::snprintf(text, sizeof text, "Origin: %f %f %f, deviation=%f, numIntersections:%d", 0.9f, 0.8f, 1.1f,
                  static_cast<double>(0.0123f), count);
    return text;
}

TEST(EstimateLabel, IsTheIntCountsTextForEveryCountBelowTwoToThe31)
{
    for (const int count : {1, 2, 9999, 72000000, 2147483647})
        EXPECT_EQ(origin::estimateLabelText(kMean, 0.0123, count), intLabel(count)) << count;
}

TEST(EstimateLabel, ShowsCountsPastTwoToThe31InFull)
{
    // Cut to 32 bits, 4294967296 + 7 would show as 7 and 2147483648 as a negative number, so each
    // tail tells a narrowed count from a full one.
    const struct {
        int64_t count;
        const char* tail;
    } cases[] = {
        {int64_t{2147483648}, "numIntersections:2147483648"},
        {int64_t{2499900000}, "numIntersections:2499900000"},
        {int64_t{4294967296} + 7, "numIntersections:4294967303"},
    };
    for (const auto& c : cases) {
        const std::string text = origin::estimateLabelText(kMean, 0.0123, c.count);
        EXPECT_EQ(text, "Origin: 0.900000 0.800000 1.100000, deviation=0.012300, " + std::string(c.tail));
    }
}

} // namespace
