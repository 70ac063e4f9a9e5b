// The origin estimate as it runs (unit directions formed once per drop, the
// optimised closest-approach search) against the estimate written out
// plainly: each pair with its own directions and the plain search. Mean and
// spread agree bit for bit.
#include "dataset/Drop.h"
#include "sim/PatternSimulator.h"
#include "tests/support/CellPaths.h"
#include "tests/support/PlainClosestApproach.h"
#include "tests/support/PluginFixture.h"
#include "sim/StainFileWriter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<osg::Vec3f> pathOf(const Drop& drop) { return {drop.points->begin(), drop.points->end()}; }

// osg's normalize leaves a zero vector as it is, so a drop without velocity keeps a zero
// direction. Its dot product with any finite direction is then 0 and the angle comes out as 90
// degrees rather than as not a number.
osg::Vec3f unitOrUnchanged(osg::Vec3f v)
{
    v.normalize();
    return v;
}

// The seed as the estimate reads: the point of A's straight line nearest to B's.
osg::Vec3f plainSeed(const osg::Vec3f& pA, const osg::Vec3f& dA, const osg::Vec3f& pB, const osg::Vec3f& dB)
{
    // onB is there only because the call fills both points. The seed lies on A's line alone, so
    // the pairs (a, b) and (b, a) start their searches from different points.
    osg::Vec3f onA;
    osg::Vec3f onB;
    testsupport::plain::closestLinePoints(pA, dA, pB, dB, onA, onB);
    return onA;
}

// Gathers the points of the pairs that met. The sum is kept in float and grows in the order the
// pairs are visited; as float addition depends on order, another visiting order could change the
// mean's last bits.
struct PlainEstimate {
    std::vector<osg::Vec3f> points;
    osg::Vec3f sum{0.0f, 0.0f, 0.0f};

    void collect(const Drop& a, const Drop& b, osg::Vec3f seed)
    {
        // Written as "not greater than zero" so that a result that is not a number is rejected
        // along with zero and negative ones. What counts as the pair's point is the value seed
        // holds after the search.
        if (!(testsupport::plain::trajectoryIntersection(pathOf(a), pathOf(b), seed) > 0.0f)) return;
        points.push_back(seed);
        sum += seed;
    }
    // Each component is divided in float by a float count. Without points this is 0 / 0, so
    // callers check the count first.
    osg::Vec3f mean() const
    {
        const float n = static_cast<float>(points.size());
        return osg::Vec3f(sum.x() / n, sum.y() / n, sum.z() / n);
    }
    // The sample deviation, dividing by n - 1. It needs at least two points: one gives 0 / 0, and
    // with none the unsigned n - 1 wraps around. Both tests make sure of two before they call it.
    double deviation() const
    {
        const osg::Vec3f m = mean();
        double squares = 0.0;
        for (const osg::Vec3f& p : points) {
            const float dx = p.x() - m.x();
            const float dy = p.y() - m.y();
            const float dz = p.z() - m.z();
            // The three squares are added in float and only their sum is widened to double.
            // Widening earlier would round differently and break the exact comparison of the
            // spread.
            squares += static_cast<double>(dx * dx + dy * dy + dz * dz);
        }
        return std::sqrt(squares / static_cast<double>(points.size() - 1));
    }
};

PlainEstimate plainAllToAll(const std::vector<Drop*>& drops, float angleDegrees)
{
    // Converted in double and rounded to float once at the end, since a pair near the threshold
    // can fall on either side by a single bit.
    const float threshold = static_cast<float>(static_cast<double>(angleDegrees) * 3.141592653589793 / 180.0);
    PlainEstimate estimate;
    for (const Drop* a : drops) {
        for (const Drop* b : drops) {
            // Only a drop with itself is left out, so two distinct drops are visited in both
            // orders: 40 drops give 40 * 39 = 1560 ordered pairs.
            if (a == b) continue;
            const osg::Vec3f uA = unitOrUnchanged(a->velocity);
            const osg::Vec3f uB = unitOrUnchanged(b->velocity);
            // Rounding can take the dot product of two parallel unit vectors just above 1, where
            // acos is not a number; the negated test skips such a pair too.
            if (!(std::acos(uA * uB) > threshold)) continue;
            estimate.collect(*a, *b, plainSeed(a->position, uA, b->position, uB));
        }
    }
    return estimate;
}

// Takes each pair of one upper and one lower drop once, with no angle test. The seed comes from
// the velocities as they are, not from unit directions, which would round differently.
PlainEstimate plainTwoSides(const std::vector<Drop*>& upper, const std::vector<Drop*>& lower)
{
    PlainEstimate estimate;
    for (const Drop* a : upper)
        for (const Drop* b : lower) estimate.collect(*a, *b, plainSeed(a->position, a->velocity, b->position, b->velocity));
    return estimate;
}

// Stricter than ==: 0 and -0 count as different here.
bool sameBits(const osg::Vec3f& p, const osg::Vec3f& q) { return std::memcmp(p.ptr(), q.ptr(), sizeof(float) * 3) == 0; }

struct PatternCase {
    const char* name;
    const char* fileName; // its ending picks the reader
    bool twoWalls;
    int drops;
};

class OriginEstimateEquivalenceTest
    : public testsupport::PluginFixture,
      public ::testing::WithParamInterface<std::tuple<PatternCase, approach::CellPath>> {
protected:
    // The pattern, loaded with the searches on the parameter's cell path.
    Gorix* openPattern()
    {
        const PatternCase& pattern = std::get<0>(GetParam());
        cells_ = std::make_unique<testsupport::CellPathScope>(std::get<1>(GetParam()));
        const stainsim::PatternSettings layout = pattern.twoWalls ? stainsim::twoWallPattern(pattern.drops, 5)
                                                              : stainsim::oneWallPattern(pattern.drops, 5);
        const std::string path = scratch.pathOf(pattern.fileName);
        EXPECT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(layout)));
        return open(path);
    }

private:
    // Kept in the fixture because the cell path must stay in force after openPattern returns,
    // while the test body calls computeOrigin.
    std::unique_ptr<testsupport::CellPathScope> cells_;
};

TEST_P(OriginEstimateEquivalenceTest, AllToAllGivesThePlainMeanAndSpread)
{
    Gorix* dataset = openPattern();
    ASSERT_NE(dataset, nullptr);
    // The same dataset is estimated again for each angle, so nothing of one estimate may leak into
    // the next.
    for (const float angle : {20.0f, 5.0f, 0.0f}) {
        plugin->allToAllButton->setState(true);
        plugin->angleEdit->setValue(angle);
        dataset->computeOrigin();
        const PlainEstimate plain = plainAllToAll(dataset->drops, angle);
        ASSERT_GT(plain.points.size(), 1u);
        EXPECT_TRUE(sameBits(dataset->origin, plain.mean())) << "angle " << angle;
        EXPECT_EQ(dataset->standardDeviation, plain.deviation()) << "angle " << angle;
        EXPECT_NE(std::string(dataset->originLabel->getLabel()).find(
                      "numIntersections:" + std::to_string(plain.points.size())),
                  std::string::npos)
            << dataset->originLabel->getLabel();
    }
}

TEST_P(OriginEstimateEquivalenceTest, TwoSidesGiveThePlainMeanAndSpread)
{
    Gorix* dataset = openPattern();
    ASSERT_NE(dataset, nullptr);
    plugin->allToAllButton->setState(false);
    dataset->computeOrigin();
    const PlainEstimate plain = plainTwoSides(dataset->upperHalfDrops, dataset->lowerHalfDrops);
    // The plain deviation has no value below two points, so there would be nothing to compare.
    if (plain.points.size() < 2) GTEST_SKIP() << "the pattern's sides give fewer than two intersections";
    EXPECT_TRUE(sameBits(dataset->origin, plain.mean()));
    EXPECT_EQ(dataset->standardDeviation, plain.deviation());
}

// Both tests run for each of the five patterns on each available cell path, ten tests a path.
INSTANTIATE_TEST_SUITE_P(Patterns, OriginEstimateEquivalenceTest,
                         ::testing::Combine(::testing::Values(PatternCase{"oneWallNfix", "wall.nfix", false, 40},
                                                              PatternCase{"oneWallDxf", "wall.gorixdxf", false, 40},
                                                              PatternCase{"twoWallsNfi", "walls.nfi", true, 40},
                                                              PatternCase{"twoWallsDxf", "walls.gorixdxf", true, 70},
                                                              // Rows searched in tiles, several column ranges a row.
                                                              PatternCase{"twoWallsNfixTiled", "walls.nfix", true, 300}),
                                            ::testing::ValuesIn(testsupport::availableCellPaths())),
                         testsupport::caseOnPathTestName<PatternCase>);

} // namespace
