// A drop's closest-approach members are the pair search on the drops'
// trajectory views (tests/origin/pairs/ holds the search itself).
#include "origin/pairs/ClosestApproach.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SameBits.h"

namespace {

// Asks for the closest approach of two straight drops twice, once through the drops' own members
// and once through the free search on their trajectory views, and requires the same bits from
// both.
class DropClosestApproach : public testsupport::PluginFixture {};

TEST_F(DropClosestApproach, IsTheSearchOnTheDropsTrajectoryViews)
{
    Gorix* dataset = openText("empty.nfi", "");
    ASSERT_NE(dataset, nullptr);
    // The first drop runs along x at height 1, the second along y at height 1.05, so they cross at
    // x = 1, y = 0 with a gap of 0.05.
    const Drop* a = testsupport::addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    const Drop* b = testsupport::addStraightDrop(*dataset, {1, -1, 1.05f}, {1, 1, 1.05f}, 20);
    EXPECT_TRUE(testsupport::sameBits(a->segmentDistanceSquared(*b, 9, 10),
                                      approach::segmentDistanceSquared(a->trajectoryView(), b->trajectoryView(), 9, 10)));
    osg::Vec3f throughDrops(1.0f, 0.0f, 1.0f);
    // The search overwrites the seed it is given with the point it finds, so each call needs its
    // own copy.
    osg::Vec3f throughViews = throughDrops;
    const float distance = a->trajectoryIntersection(*b, throughDrops);
    EXPECT_NEAR(distance, 0.05f, 1e-5f);
    EXPECT_TRUE(testsupport::sameBits(distance, approach::trajectoryIntersection(a->trajectoryView(), b->trajectoryView(),
                                                                                 throughViews)));
    EXPECT_TRUE(testsupport::sameBits(throughDrops, throughViews));
}

} // namespace
