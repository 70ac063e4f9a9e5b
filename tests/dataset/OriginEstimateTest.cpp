// The region of origin from pairs of trajectories: the pairings, the mean and
// spread, and what the marker and label show.
#include "origin/estimate/OriginEstimate.h"
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using testsupport::addStraightDrop;

// Starts each test from a dataset read from empty text, so that the drops a test adds by hand are
// the ones its expected counts and means are worked out from.
class OriginEstimateTest : public testsupport::PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        dataset = openText("empty.nfi", "");
    }
    void setAllToAll(bool on) { plugin->allToAllButton->setState(on); }
    // Reads the count back from the label's text, as the number of pairs that met. The 17 skips
    // the length of "numIntersections:", and atoi stops at the first character that is no digit. A
    // label without that field, such as the bare "origin:", gives -1, which no real count can be.
    int countInLabel() const
    {
        const std::string& text = dataset->originLabel->getLabel();
        const size_t at = text.find("numIntersections:");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 17);
    }
    // Straight flights from stains on the wall x = 0 toward `source`, each
    // missing it by a small offset so that no pair meets exactly.
    void addFlightsToward(const osg::Vec3f& source, int count)
    {
        // The stains sit 0.9 rad apart on an ellipse around (0, 0, 1), so the flights come in from
        // different directions. The misses repeat after six drops: k = 5 gives 0.004 in y and
        // 0.001 in z, k = 6 gives none again.
        for (int k = 0; k < count; ++k) {
            const float angle = 0.9f * static_cast<float>(k);
            const osg::Vec3f stain(0.0f, std::cos(angle) * 0.6f, 1.0f + std::sin(angle) * 0.4f);
            const osg::Vec3f miss(0.0f, 0.002f * static_cast<float>(k % 3), 0.001f * static_cast<float>(k % 2));
            // The flight goes half as far again as the source, so the nearest approach falls
            // inside the path and not at its end.
            addStraightDrop(*dataset, stain, stain + (source + miss - stain) * 1.5f, 60);
        }
    }

    Gorix* dataset = nullptr;
};

TEST_F(OriginEstimateTest, TwoCrossingDropsAllToAllGiveTwoPointsAndTheirMean)
{
    // Seen from above the flights cross at (1, 0), one at height 1 and one at 1.05, so the
    // midpoint is at 1.025. Both orders of the pair give that same point, hence a count of two and
    // no spread.
    addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    addStraightDrop(*dataset, {1, -1, 1.05f}, {1, 1, 1.05f}, 20);
    dataset->computeOrigin();
    EXPECT_EQ(countInLabel(), 2);
    EXPECT_NEAR((dataset->origin - osg::Vec3f(1.0f, 0.0f, 1.025f)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR(dataset->standardDeviation, 0.0, 1e-4);
}

// Three straight flights whose lines pass each other at known places:
// A along x at height 1, B along y at x = 1 and height 1.1, C along z at
// (0.5, 0.3). All to all, each pair counts from both sides at the midpoint of
// its closest approach: A-B at (1, 0, 1.05), A-C at (0.5, 0.15, 1), B-C at
// (0.75, 0.3, 1.1). Mean (0.75, 0.15, 1.05); the squared distances of the
// midpoints to it are 0.085, 0.065 and 0.025, twice each, so the sample
// deviation is sqrt(2 · 0.175 / 5) = sqrt(0.07) = 0.26458.
TEST_F(OriginEstimateTest, ThreeFlightsGiveTheHandWorkedMeanAndSpread)
{
    addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    addStraightDrop(*dataset, {1, -1, 1.1f}, {1, 1, 1.1f}, 20);
    addStraightDrop(*dataset, {0.5f, 0.3f, 0}, {0.5f, 0.3f, 2}, 20);
    dataset->computeOrigin();
    // Three flights make 3 * 2 = 6 ordered pairs, and all stand at right angles to each other, far
    // from the parallel pairs the angle test drops.
    EXPECT_EQ(countInLabel(), 6);
    EXPECT_NEAR((dataset->origin - osg::Vec3f(0.75f, 0.15f, 1.05f)).length(), 0.0f, 1e-5f);
    EXPECT_NEAR(dataset->standardDeviation, std::sqrt(0.07), 1e-5);
}

TEST_F(OriginEstimateTest, MarkerLabelAndDeviationAgree)
{
    const osg::Vec3f source(1.0f, 0.2f, 1.2f);
    addFlightsToward(source, 8);
    dataset->computeOrigin();
    // With more than two points the spread cannot come merely from one pair counted in both
    // orders.
    ASSERT_GT(countInLabel(), 2);
    EXPECT_LT((dataset->origin - source).length(), 0.01f);
    EXPECT_EQ(dataset->originSphere->getRadius(), static_cast<float>(dataset->standardDeviation));
    EXPECT_GT(dataset->standardDeviation, 0.0);
    EXPECT_EQ(dataset->originTransform->getMatrix().getTrans(), osg::Vec3d(dataset->origin));

    // The deviation is cast to float before printing, as its digits can differ from those of the
    // double. The count is itself read from the label, so this comparison pins the wording and the
    // other numbers.
    char expected[1000];
    std::snprintf(expected, sizeof expected, "Origin: %f %f %f, deviation=%f, numIntersections:%d",
                  dataset->origin.x(), dataset->origin.y(), dataset->origin.z(),
                  static_cast<float>(dataset->standardDeviation), countInLabel());
    EXPECT_EQ(dataset->originLabel->getLabel(), expected);
}

TEST_F(OriginEstimateTest, NearlyParallelPairsAreSkippedAllToAllButPairedSideAgainstSide)
{
    // The directions are (2, 0, 0) and (2, 0.1, 0.1), so the tangent of their angle is 0.1414 / 2
    // and the angle about 4.04 degrees: below the 20 set first and above the 1 set later.
    Drop* a = addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    Drop* b = addStraightDrop(*dataset, {0, 0.1f, 1}, {2, 0.2f, 1.1f}, 20); // about 4° apart
    // The halves are set by hand, so the side pairing has exactly one pair whatever the drops'
    // positions would give.
    dataset->upperHalfDrops = {a};
    dataset->lowerHalfDrops = {b};

    plugin->angleEdit->setValue(20.0f);
    dataset->computeOrigin();
    EXPECT_EQ(dataset->originLabel->getLabel(), "origin:") << "all to all skips pairs within the angle";

    setAllToAll(false);
    dataset->computeOrigin();
    EXPECT_EQ(countInLabel(), 1) << "side against side has no angle test";
    // The sample deviation would divide by n - 1 = 0 here; the estimate must give 0, which the
    // sphere's radius then takes over.
    EXPECT_EQ(dataset->standardDeviation, 0.0) << "one point has no spread";
    EXPECT_EQ(dataset->originSphere->getRadius(), 0.0f);
    const std::string label = dataset->originLabel->getLabel();

    plugin->angleEdit->setValue(1.0f);
    dataset->computeOrigin();
    EXPECT_EQ(dataset->originLabel->getLabel(), label) << "the angle does not enter the side pairing";

    setAllToAll(true);
    dataset->computeOrigin();
    EXPECT_EQ(countInLabel(), 2) << "below the smaller angle the pair counts from both sides";
}

TEST_F(OriginEstimateTest, AnEmptySideOrNoSuccessLeavesThePreviousEstimate)
{
    // A first estimate that succeeds, so that there is something to keep. The two cases below fail
    // in different ways: one has no pairs to search, the other has pairs but none passes the angle
    // test.
    addFlightsToward({1.0f, 0.2f, 1.2f}, 4);
    dataset->computeOrigin();
    const osg::Vec3f before = dataset->origin;
    const std::string label = dataset->originLabel->getLabel();

    setAllToAll(false);
    dataset->upperHalfDrops.assign(dataset->drops.begin(), dataset->drops.end());
    dataset->lowerHalfDrops.clear();
    dataset->computeOrigin();
    EXPECT_EQ(dataset->origin, before);
    EXPECT_EQ(dataset->originLabel->getLabel(), label);

    setAllToAll(true);
    // acos gives at most half a turn and the test asks for strictly more than the threshold, so
    // even opposite flights would be skipped.
    plugin->angleEdit->setValue(180.0f); // no pair is wider than a half turn
    dataset->computeOrigin();
    EXPECT_EQ(dataset->originLabel->getLabel(), label);
}

TEST_F(OriginEstimateTest, PairsAtExactlyTheThresholdAngleAreSkipped)
{
    Drop* a = addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    Drop* b = addStraightDrop(*dataset, {1, -1, 1.05f}, {1.6f, 1, 1.05f}, 20);
    osg::Vec3f uA = a->velocity;
    osg::Vec3f uB = b->velocity;
    uA.normalize();
    uB.normalize();
    // Kept in float: the test is about equality to the last bit, which an angle in double would
    // not reproduce.
    const float pairAngle = std::acos(uA * uB); // radians, as the estimate forms it
    // The angle field value (degrees) whose threshold is exactly the pair's angle.
    float degrees = static_cast<float>(pairAngle * 180.0 / 3.141592653589793);
    auto thresholdOf = [](float value) { return static_cast<float>(static_cast<double>(value) * 3.141592653589793 / 180.0); };
    // Walks the field value one float at a time toward the pair's angle. Near 73 degrees one such
    // step moves the threshold by about 1.33e-7 rad, while floats near 1.28 rad lie 1.19e-7 apart,
    // so a step can jump over the wanted value. The limit of 8 ends the walk then, and the
    // assertion below reports it.
    for (int step = 0; step < 8 && thresholdOf(degrees) != pairAngle; ++step)
        degrees = std::nextafter(degrees, thresholdOf(degrees) < pairAngle ? 180.0f : 0.0f);
    ASSERT_EQ(thresholdOf(degrees), pairAngle) << "no field value gives the pair's angle exactly";

    plugin->angleEdit->setValue(degrees);
    dataset->computeOrigin();
    EXPECT_EQ(dataset->originLabel->getLabel(), "origin:") << "a pair at exactly the threshold is skipped";
    plugin->angleEdit->setValue(std::nextafter(degrees, 0.0f));
    dataset->computeOrigin();
    EXPECT_EQ(countInLabel(), 2) << "just below the threshold the pair counts from both sides";
}

TEST_F(OriginEstimateTest, ZeroAngleSkipsOnlyExactlyParallelPairs)
{
    addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    addStraightDrop(*dataset, {0, 0.5f, 1.02f}, {2, 0.5f, 1.02f}, 20);
    addStraightDrop(*dataset, {1, -1, 1.05f}, {1, 1, 1.05f}, 20);
    // The first two flights have the same direction: their dot product is 1 and acos gives 0,
    // which is not greater than 0. Of the six ordered pairs the four with the third flight remain.
    plugin->angleEdit->setValue(0.0f);
    dataset->computeOrigin();
    EXPECT_EQ(countInLabel(), 4) << "the parallel pair is skipped in both orders";
}

TEST_F(OriginEstimateTest, PairsMetCountsEveryPairOfTheEstimateForBothOfItsDrops)
{
    Drop* a = addStraightDrop(*dataset, {0, 0, 1}, {2, 0, 1}, 20);
    Drop* b = addStraightDrop(*dataset, {0, 0.5f, 1.02f}, {2, 0.5f, 1.02f}, 20);
    Drop* c = addStraightDrop(*dataset, {1, -1, 1.05f}, {1, 1, 1.05f}, 20);
    plugin->angleEdit->setValue(0.0f);
    dataset->computeOrigin();
    ASSERT_EQ(countInLabel(), 4) << "(a, c), (c, a), (b, c), (c, b): the parallel pair is skipped";
    // A pair that met adds one to both of its drops, so the counts add up to twice the number of
    // pairs: 2 + 2 + 4 = 8 for four pairs.
    EXPECT_EQ(a->pairsMet, 2);
    EXPECT_EQ(b->pairsMet, 2);
    EXPECT_EQ(c->pairsMet, 4);

    setAllToAll(false);
    dataset->upperHalfDrops = {c};
    dataset->lowerHalfDrops = {a, b};
    dataset->computeOrigin();
    ASSERT_EQ(countInLabel(), 2);
    // Down from 2 to 1: a successful estimate counts afresh and does not add to the earlier
    // counts.
    EXPECT_EQ(a->pairsMet, 1);
    EXPECT_EQ(b->pairsMet, 1);
    EXPECT_EQ(c->pairsMet, 2) << "side against side, each pair once";

    // With one side empty no pair is searched, so c must keep its 2 and not fall to 0.
    dataset->lowerHalfDrops.clear();
    dataset->computeOrigin();
    EXPECT_EQ(c->pairsMet, 2) << "an estimate that finds nothing leaves the counts of the one it leaves";
}

} // namespace
