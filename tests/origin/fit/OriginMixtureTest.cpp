// The mixture of origins: walls of one, two and three blows separated into
// their origins, one origin as the answer where one blow explains the
// stains, what an asked-for number of origins does, and the held-origin
// terms the stains are assigned by.
#include "origin/fit/OriginMixture.h"
#include "tests/support/BlowBuilders.h"
#include "tests/support/FitDropBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using originfit::FitDrop;
using originfit::OriginFitResult;
using originfit::OriginMixtureResult;
using testsupport::StainRecord;

// Simulates walls of stains from known sources, fits each wall with one origin, and passes the
// drops and that single fit to the mixture fit, whose origins are checked against the sources. A
// test that alters the drops before a mixture fit has to run the single fit again. Results are
// matched by drop index, and -1 marks a drop that belongs to no origin or has no term. Further
// tests cover the share a drop has in a fit and the terms of drops against an origin held in
// place.
const osg::Vec3d kNoStart(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);

// The tests use one index for drops[i] and blows.blowOfStain[i], so the drops have to stay in the
// order of the stains.
struct Wall {
    stainsim::BlowStains blows;
    std::vector<FitDrop> drops;
    OriginFitResult single;
};

// The stain count is per blow: two blows with a count of 5 make a wall of ten. The single fit
// belongs to the drops as built here, before a test alters them.
Wall wallOf(int blows, double spacing, int stains, unsigned seed, StainRecord record)
{
    Wall wall;
    wall.blows = testsupport::blowsOnOneWall(blows, spacing, stains, seed);
    wall.drops = testsupport::fitDropsOfStains(wall.blows.stains, record, originfit::FitNoise());
    wall.single = originfit::fitOrigin(wall.drops, kNoStart, originfit::FitNoise());
    return wall;
}

// A record other than speeds reads as DXF.
const char* recordName(StainRecord record) { return record == StainRecord::speeds ? "NFI" : "DXF"; }

// The index of the source nearest to `point`.
int nearestSource(const stainsim::BlowStains& blows, const osg::Vec3d& point)
{
    // Source 0 is the first guess, so the list must not be empty. The strict comparison below
    // keeps the lower index on a tie.
    int nearest = 0;
    for (size_t s = 1; s < blows.sources.size(); ++s)
        if ((blows.sources[s] - point).length() < (blows.sources[nearest] - point).length()) nearest = static_cast<int>(s);
    return nearest;
}

// Comparing bytes is stricter than comparing values: 0.0 and -0.0 differ here, though == calls
// them equal.
bool sameBits(const osg::Vec3d& a, const osg::Vec3d& b) { return std::memcmp(a.ptr(), b.ptr(), sizeof(double) * 3) == 0; }

struct OneBlowCase {
    StainRecord record;
    unsigned seed;
};

// Each case is a wall of one blow with its own seed, read as one of the two records.
class OneBlowWall : public testing::TestWithParam<OneBlowCase> {};

TEST_P(OneBlowWall, IsOneOriginAndThatOriginIsTheSingleFit)
{
    const Wall wall = wallOf(1, 0.0, 28, GetParam().seed, GetParam().record);
    ASSERT_TRUE(wall.single.fitted);
    const OriginMixtureResult mixture = originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise());
    ASSERT_TRUE(mixture.fitted);
    ASSERT_EQ(mixture.chosenOrigins, 1);
    ASSERT_EQ(mixture.origins.size(), 1u);
    EXPECT_EQ(mixture.separation, originfit::Separation::single);
    const OriginFitResult& origin = mixture.origins[0].fit;
    EXPECT_TRUE(sameBits(origin.position, wall.single.position));
    // Exact equality without a tolerance: choosing one origin must leave the numbers of the single
    // fit as they were.
    EXPECT_EQ(origin.cost, wall.single.cost);
    // Every stain belongs to it but one beyond the rejection residual.
    for (size_t i = 0; i < wall.drops.size(); ++i) {
        // A residual equal to the limit still belongs to the origin; only a larger one gives -1.
        const bool rejected = wall.single.residuals[i] > originfit::kRejectionResidual;
        EXPECT_EQ(mixture.assignment[i], rejected ? -1 : 0) << "drop " << i;
    }
    EXPECT_EQ(mixture.candidates.front().origins, 1);
    EXPECT_TRUE(mixture.candidates.front().supported);
}

INSTANTIATE_TEST_SUITE_P(NfiAndDxf, OneBlowWall,
                         testing::Values(OneBlowCase{StainRecord::speeds, 10}, OneBlowCase{StainRecord::speeds, 20},
                                         OneBlowCase{StainRecord::speeds, 30}, OneBlowCase{StainRecord::leadLines, 10},
                                         OneBlowCase{StainRecord::leadLines, 20},
                                         OneBlowCase{StainRecord::leadLines, 30}),
                         [](const testing::TestParamInfo<OneBlowCase>& info) {
                             // Gives names such as NFISeed10. GoogleTest needs them unique within
                             // the suite and free of spaces and punctuation.
                             return std::string(recordName(info.param.record)) + "Seed" +
                                    std::to_string(info.param.seed);
                         });

struct BlowsCase {
    int blows;
    double spacing;   // m between the sources along the wall
    StainRecord record;
    double tolerance; // m: how near each origin comes to its source
};

// Walls of lead lines get wider tolerances than walls with speeds: 0.20 m against 0.08 m for two
// blows 0.9 m apart.
class SeveralBlows : public testing::TestWithParam<BlowsCase> {};

TEST_P(SeveralBlows, SeparateIntoTheirOriginsEachNearItsSourceAndHoldingIt)
{
    const BlowsCase c = GetParam();
    const Wall wall = wallOf(c.blows, c.spacing, 28, 40, c.record);
    ASSERT_TRUE(wall.single.fitted);
    const OriginMixtureResult mixture = originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise());
    ASSERT_TRUE(mixture.fitted);
    ASSERT_EQ(mixture.chosenOrigins, c.blows);
    EXPECT_EQ(mixture.separation, originfit::Separation::separated);
    // Counts the origins nearest to each source. There are as many origins as blows, so two
    // origins at one source leave a 2 and a 0, and the last loop reports both.
    std::vector<int> found(wall.blows.sources.size(), 0);
    for (size_t k = 0; k < mixture.origins.size(); ++k) {
        SCOPED_TRACE("origin " + std::to_string(k));
        const originfit::MixtureOrigin& origin = mixture.origins[k];
        const int source = nearestSource(wall.blows, origin.fit.position);
        ++found[static_cast<size_t>(source)];
        EXPECT_LT((origin.fit.position - wall.blows.sources[source]).length(), c.tolerance);
        // Being near is not enough: the source must also lie in the region the fit claims, so a
        // close fit with too small a region fails.
        EXPECT_TRUE(originfit::insideRegion(origin.fit, wall.blows.sources[source]));
        // Its stains came from its source, nine in ten at least, and say so in the assignment.
        int own = 0;
        for (int i : origin.drops) {
            own += wall.blows.blowOfStain[i] == source;
            EXPECT_EQ(mixture.assignment[i], static_cast<int>(k));
        }
        // Nine in ten in whole numbers: of 28 stains, 26 from the source pass with 260 against
        // 252, and 25 fail with 250.
        EXPECT_GE(own * 10, static_cast<int>(origin.drops.size()) * 9);
        EXPECT_EQ(origin.fit.dropsUsed, static_cast<int>(origin.drops.size()));
        // The first origin has none before it. Equal counts pass.
        if (k > 0) {
            EXPECT_GE(mixture.origins[k - 1].drops.size(), origin.drops.size()) << "most stains first";
        }
    }
    for (int count : found) EXPECT_EQ(count, 1) << "one origin per source";
}

INSTANTIATE_TEST_SUITE_P(
    NfiAndDxf, SeveralBlows,
    testing::Values(BlowsCase{2, 0.9, StainRecord::speeds, 0.08}, BlowsCase{2, 0.5, StainRecord::speeds, 0.08},
                    BlowsCase{3, 0.8, StainRecord::speeds, 0.10}, BlowsCase{2, 0.9, StainRecord::leadLines, 0.20},
                    BlowsCase{3, 0.8, StainRecord::leadLines, 0.25}),
    [](const testing::TestParamInfo<BlowsCase>& info) {
        // A spacing of 0.9 gives 2Blows9DecimetresApartNFI. Rounding comes before the cast because
        // the cast cuts off the fraction, and a product just under a whole number would come out
        // one too low.
        return std::to_string(info.param.blows) + "Blows" +
               std::to_string(static_cast<int>(std::lround(info.param.spacing * 10))) + "DecimetresApart" +
               recordName(info.param.record);
    });

// A file of more stains than the mixture's sample: the origins are found on
// the sample, then every stain is assigned to them and each origin fitted on
// all of its own stains.
TEST(OriginMixture, AWallOfMoreStainsThanItsSampleSeparatesEveryStain)
{
    for (StainRecord record : {StainRecord::speeds, StainRecord::leadLines}) {
        SCOPED_TRACE(recordName(record));
        // Two blows of this size exceed the sample by 80 stains, or by 79 if the sample size is
        // odd, so the wall stays larger than the sample when that constant changes.
        const int perBlow = originfit::kMixtureSampleDrops / 2 + 40;
        const Wall wall = wallOf(2, 0.9, perBlow, 40, record);
        ASSERT_TRUE(wall.single.fitted);
        const OriginMixtureResult mixture = originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise());
        ASSERT_TRUE(mixture.fitted);
        ASSERT_EQ(mixture.chosenOrigins, 2);
        size_t assigned = 0;
        for (const originfit::MixtureOrigin& origin : mixture.origins) {
            const int source = nearestSource(wall.blows, origin.fit.position);
            // Both records share this tolerance. It is tighter than the 0.20 m for lead lines on
            // the small walls, as each blow has more stains here.
            EXPECT_LT((origin.fit.position - wall.blows.sources[source]).length(), 0.10);
            EXPECT_TRUE(originfit::insideRegion(origin.fit, wall.blows.sources[source]));
            EXPECT_EQ(origin.fit.termination, originfit::FitTermination::converged);
            EXPECT_EQ(origin.fit.dropsUsed, static_cast<int>(origin.drops.size()));
            int own = 0;
            for (int i : origin.drops) own += wall.blows.blowOfStain[i] == source;
            EXPECT_GE(own * 10, static_cast<int>(origin.drops.size()) * 9);
            // Outliers are missing from this sum; the check after the loop leaves room for one
            // stain in ten.
            assigned += origin.drops.size();
        }
        // Nearly every stain of the file, not only the sample's, belongs to an origin.
        EXPECT_GE(assigned * 10, wall.drops.size() * 9);
    }
}

TEST(OriginMixture, AskedForOneOriginGivesTheSingleFitOnAWallOfTwoBlows)
{
    const Wall wall = wallOf(2, 0.9, 28, 40, StainRecord::speeds);
    originfit::MixtureOptions options;
    options.origins = 1;
    const OriginMixtureResult mixture =
        originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise(), options);
    ASSERT_EQ(mixture.chosenOrigins, 1);
    EXPECT_TRUE(sameBits(mixture.origins[0].fit.position, wall.single.position));
    // With one origin asked for, no larger number is tried.
    EXPECT_EQ(mixture.candidates.size(), 1u);
    // Half the stains given up by one origin: the wall holds another blow.
    EXPECT_EQ(mixture.separation, originfit::Separation::unclear);
}

TEST(OriginMixture, AskedForMoreOriginsThanTheStainsSupportGivesTheMostTheySupport)
{
    const Wall wall = wallOf(2, 0.9, 28, 40, StainRecord::speeds);
    originfit::MixtureOptions options;
    options.origins = 4;
    const OriginMixtureResult mixture =
        originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise(), options);
    // The number asked for acts as an upper limit: four are asked for and two are given.
    EXPECT_EQ(mixture.chosenOrigins, 2);
    // Candidates start at one origin, so index 2 is the try with three and index 3 the try with
    // four. The size must be certain before they are read.
    ASSERT_EQ(mixture.candidates.size(), 4u);
    EXPECT_FALSE(mixture.candidates[2].supported);
    EXPECT_FALSE(mixture.candidates[3].supported);
}

TEST(OriginMixture, BlowsOfTooFewStainsEachStayOneOrigin)
{
    // Two blows of five stains: fewer than the six an origin needs.
    const Wall wall = wallOf(2, 0.9, 5, 40, StainRecord::speeds);
    ASSERT_TRUE(wall.single.fitted);
    const OriginMixtureResult mixture = originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise());
    EXPECT_EQ(mixture.chosenOrigins, 1);
    EXPECT_EQ(mixture.candidates.size(), 1u) << "ten stains cannot hold two origins of six";
}

TEST(OriginMixture, AStainReadTheWrongWayRoundIsAnOutlierOfEveryOrigin)
{
    Wall wall = wallOf(2, 0.9, 28, 40, StainRecord::speeds);
    const size_t reversed = 5;
    // Changing the signs of y and z leaves the speed as it was, so only the direction of this drop
    // is wrong.
    wall.drops[reversed].flight.velocity.y() = -wall.drops[reversed].flight.velocity.y();
    wall.drops[reversed].flight.velocity.z() = -wall.drops[reversed].flight.velocity.z();
    // The mixture fit takes the single fit as input, and the one from wallOf belongs to the drops
    // before the change.
    wall.single = originfit::fitOrigin(wall.drops, kNoStart, originfit::FitNoise());
    const OriginMixtureResult mixture = originfit::fitOriginMixture(wall.drops, wall.single, originfit::FitNoise());
    ASSERT_EQ(mixture.chosenOrigins, 2);
    // The two records of an outlier have to agree: -1 in the assignment and its index in the
    // outlier list.
    EXPECT_EQ(mixture.assignment[reversed], -1);
    EXPECT_NE(std::find(mixture.outliers.begin(), mixture.outliers.end(), static_cast<int>(reversed)),
              mixture.outliers.end());
}

TEST(OriginMixture, WithoutASingleFitThereIsNoMixture)
{
    const Wall wall = wallOf(1, 0.0, 28, 10, StainRecord::speeds);
    // A default result counts as not fitted. The same wall does get a fit in the one-blow cases,
    // so the missing single fit alone is what stops the mixture.
    const OriginFitResult none;
    const OriginMixtureResult mixture = originfit::fitOriginMixture(wall.drops, none, originfit::FitNoise());
    EXPECT_FALSE(mixture.fitted);
    EXPECT_TRUE(mixture.origins.empty());
    EXPECT_TRUE(mixture.candidates.empty());
    // The assignment keeps an entry for each drop even without a mixture, so it can still be read
    // by drop index.
    EXPECT_EQ(mixture.assignment, std::vector<int>(wall.drops.size(), -1));
}

TEST(DropShares, ADropOfNoShareIsLeftOutAndAHalfShareCountsHalf)
{
    Wall wall = wallOf(1, 0.0, 20, 10, StainRecord::speeds);
    ASSERT_TRUE(wall.single.fitted);
    // The shares are changed on a copy because the wall's own drops are fitted again below for
    // comparison.
    std::vector<FitDrop> shared = wall.drops;
    shared[4].share = 0.0;
    const OriginFitResult without = originfit::fitOrigin(shared, kNoStart, originfit::FitNoise());
    // This relies on the single fit having used drop 4; had it been given up there, the count
    // would not fall by one.
    EXPECT_EQ(without.dropsUsed, wall.single.dropsUsed - 1);
    EXPECT_EQ(without.residuals[4], -1.0);
    // Every drop at half its weight: the same terms, half the cost.
    for (FitDrop& drop : shared) drop.share = 0.5;
    // Both refits start from the same position and changes, so a difference between them comes
    // from the shares.
    const originfit::WarmStart warm{wall.single.position, 0.0, wall.single.changes, 0.0};
    const OriginFitResult half = originfit::refitFrom(shared, warm, originfit::FitNoise());
    const OriginFitResult whole = originfit::refitFrom(wall.drops, warm, originfit::FitNoise());
    ASSERT_TRUE(half.fitted && whole.fitted);
    // The tolerance is a tenth of the expected half: a whole cost of 20 allows 9 to 11.
    EXPECT_NEAR(half.cost, 0.5 * whole.cost, 0.05 * whole.cost);
}

TEST(HeldOriginTerms, AStainFitsItsOwnSourceAndNotAnotherOneAfar)
{
    for (StainRecord record : {StainRecord::speeds, StainRecord::leadLines}) {
        SCOPED_TRACE(recordName(record));
        Wall wall = wallOf(2, 0.9, 28, 40, record);
        wall.drops[3].usable = false;
        // The origin is held at the true source of blow 0, so the stains of blow 0 are the own
        // ones. The launch speed goes in as its logarithm, here that of 6.
        const originfit::HeldOriginTerms held =
            originfit::termsAtOrigin(wall.drops, wall.blows.sources[0], std::log(6.0), originfit::FitNoise());
        ASSERT_EQ(held.terms.size(), wall.drops.size());
        EXPECT_EQ(held.terms[3], -1.0) << "a drop not usable has no term";
        int ownNear = 0;
        int ownCount = 0;
        int otherFar = 0;
        int otherCount = 0;
        for (size_t i = 0; i < wall.drops.size(); ++i) {
            // The -1 of this drop would pass the limit below and could be counted as a near stain.
            if (i == 3) continue;
            const bool own = wall.blows.blowOfStain[i] == 0;
            (own ? ownCount : otherCount) += 1;
            // This limit is the square of twice the Huber threshold, as the 25 on the next line is
            // the square of 5.
            if (own && held.terms[i] <= originfit::kHuberThreshold * originfit::kHuberThreshold * 4.0) ++ownNear;
            if (!own && held.terms[i] > 25.0) ++otherFar;
        }
        // Eight in ten in whole numbers: of 28 stains, 23 pass with 230 against 224, and 22 fail
        // with 220.
        EXPECT_GE(ownNear * 10, ownCount * 8);
        EXPECT_GE(otherFar * 10, otherCount * 8);
    }
}

TEST(HeldOriginTerms, NoTermsAtAPointOrLaunchSpeedThatIsNotFinite)
{
    const Wall wall = wallOf(1, 0.0, 10, 10, StainRecord::speeds);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One argument is bad at a time: the NaN point comes with a finite launch value and the NaN
    // launch with a finite point, so each has to be refused by itself.
    for (const auto& [point, launch] : {std::make_pair(kNoStart, 1.0), std::make_pair(osg::Vec3d(1, 0, 1), nan)}) {
        const originfit::HeldOriginTerms held = originfit::termsAtOrigin(wall.drops, point, launch, originfit::FitNoise());
        EXPECT_EQ(held.terms, std::vector<double>(wall.drops.size(), -1.0));
        // A default osg::Vec3d is zero, so the changes alone do not show a refusal; the -1 terms
        // do.
        EXPECT_EQ(held.changes, std::vector<osg::Vec3d>(wall.drops.size(), osg::Vec3d()));
    }
}

} // namespace
