// The mixture of origins on one thread and on several: the same origins,
// assignment and criteria, bit for bit.
#include "origin/fit/OriginMixture.h"
#include "parallel/WorkerPool.h"
#include "tests/support/BlowBuilders.h"
#include "tests/support/FitDropBuilders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

// Fits the same drops once without a pool and then with pools of two and eight lanes, and holds
// each pooled result against the one made without. Values are compared by their bytes, so unlike
// == a NaN matches an identical NaN, and 0.0 differs from -0.0. The single-origin fit is made once
// per kind of record and handed to every mixture fit, so it cannot be the source of a difference.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSameMixture(const originfit::OriginMixtureResult& a, const originfit::OriginMixtureResult& b)
{
    // Fatal, because the loop below indexes b by a's size; it leaves only this helper, and the
    // caller goes on to the next lane count.
    ASSERT_EQ(a.origins.size(), b.origins.size());
    EXPECT_EQ(a.assignment, b.assignment);
    EXPECT_EQ(a.rounds, b.rounds);
    for (size_t k = 0; k < a.origins.size(); ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_TRUE(sameBits(a.origins[k].fit.position[axis], b.origins[k].fit.position[axis]));
            EXPECT_TRUE(sameBits(a.origins[k].fit.semiAxes[axis], b.origins[k].fit.semiAxes[axis]));
        }
        EXPECT_TRUE(sameBits(a.origins[k].fit.cost, b.origins[k].fit.cost));
    }
    ASSERT_EQ(a.candidates.size(), b.candidates.size());
    for (size_t k = 0; k < a.candidates.size(); ++k) EXPECT_TRUE(sameBits(a.candidates[k].criterion, b.candidates[k].criterion));
}

TEST(MixtureThreads, ThreeBlowsGiveTheSameMixtureOnOneTwoAndEightThreads)
{
    // 3 × 30 stains: enough drops that their traces are shared out on the pool.
    const stainsim::BlowStains blows = testsupport::blowsOnOneWall(3, 0.8, 30, 40);
    for (testsupport::StainRecord record : {testsupport::StainRecord::speeds, testsupport::StainRecord::leadLines}) {
        const originfit::FitNoise noise;
        const std::vector<originfit::FitDrop> drops = testsupport::fitDropsOfStains(blows.stains, record, noise);
        const osg::Vec3d start(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
        const originfit::OriginFitResult single = originfit::fitOrigin(drops, start, noise);
        const originfit::OriginMixtureResult alone = originfit::fitOriginMixture(drops, single, noise);
        // Three blows were simulated, so this makes sure the comparison covers a real mixture, not
        // a single origin.
        EXPECT_EQ(alone.chosenOrigins, 3);
        for (int lanes : {2, 8}) {
            SCOPED_TRACE(std::to_string(lanes) + " threads");
            WorkerPool pool(lanes);
            expectSameMixture(alone, originfit::fitOriginMixture(drops, single, noise, originfit::MixtureOptions(), &pool));
        }
    }
}

} // namespace
