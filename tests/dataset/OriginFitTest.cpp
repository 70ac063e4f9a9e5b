// The fitted region of origin on simulated patterns whose source is known:
// noise-free patterns of every stain format, noisy ones for the 90 % region,
// stains measured the wrong way round, and the cases without a fit.
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"

#include "dataset/FitDrops.h"
#include "origin/fit/OriginFit.h"

#include "drop/ImpactSpeedSolver.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The failure traces print these values as integers in declaration order, so "room 1" means
// TwoWalls; reordering them changes how a trace reads.
enum class Room { OneWall, TwoWalls, WallAndFloor };

stainsim::PatternSettings roomPattern(Room room, int dropCount, unsigned seed)
{
    switch (room) {
    case Room::OneWall: return stainsim::oneWallPattern(dropCount, seed);
    case Room::TwoWalls: return stainsim::twoWallPattern(dropCount, seed);
    case Room::WallAndFloor: return stainsim::wallAndFloorPattern(dropCount, seed);
    }
    // Reached only by a value that names none of the enumerators; without it control could run off
    // the end of a function that must return a value. The switch has no default, so a compiler can
    // warn when a new enumerator is left out.
    return stainsim::oneWallPattern(dropCount, seed);
}

// A range of launch speeds, not of impact speeds. The noisy test recognises the medium band by its
// minSpeed alone, so two bands with the same lower bound would be confused there.
struct SpeedBand {
    double minSpeed; // m/s at launch
    double maxSpeed;
};

const SpeedBand kSlow{2.0, 4.0};
const SpeedBand kMedium{4.0, 6.0};
const SpeedBand kFast{7.0, 12.0};

// Takes the pattern by value and returns the changed copy, as the two helpers below do, so calls
// can be nested around roomPattern without touching a shared pattern.
stainsim::PatternSettings launchedIn(stainsim::PatternSettings pattern, const SpeedBand& band)
{
    pattern.minSpeed = band.minSpeed;
    pattern.maxSpeed = band.maxSpeed;
    return pattern;
}

// NFI and DXF stains carry no stain size: the plug-in flies them with the
// fixed drop, so their patterns are launched with it.
stainsim::PatternSettings withFixedDrop(stainsim::PatternSettings pattern)
{
    pattern.fixedDiameter = impact::fixedDropDiameter();
    return pattern;
}

// Sets both noise settings at once: the angle noise in degrees, the width noise in percent. The
// noisy cases here pass 2.0 and 5.0; patterns that skip this helper keep what their room's pattern
// sets.
stainsim::PatternSettings withNoise(stainsim::PatternSettings pattern, double angleDegrees, double widthPercent)
{
    pattern.angleNoiseDegrees = angleDegrees;
    pattern.widthNoisePercent = widthPercent;
    return pattern;
}

class OriginFitTest : public testsupport::PluginFixture {
protected:
    // Writes the stains into `name` (format by its ending) and opens it.
    Gorix* openStains(const std::string& name, const std::vector<stainsim::Stain>& stains)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one. After a failed write the open is still
        // tried.
        EXPECT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stains));
        return open(scratch.pathOf(name));
    }
    Gorix* openPattern(const std::string& name, const stainsim::PatternSettings& pattern)
    {
        return openStains(name, stainsim::simulatePattern(pattern));
    }
    // Takes the same name the dataset was opened under. The loops reuse one file name for several
    // patterns, so they unload the dataset before the next one is written and opened, and do not
    // use its pointer afterwards.
    void close(const std::string& name) { plugin->unloadDataset(scratch.pathOf(name).c_str()); }

    // The cold fit of the dataset from its pair-intersection estimate.
    originfit::OriginFitResult fit(const Gorix& dataset, const originfit::OriginFitResult* previous = nullptr,
                                   int maxIterations = originfit::kMaxIterations)
    {
        // Default noise, not the plug-in's own setting, so a change to the plug-in's noise does
        // not reach these fits.
        const originfit::FitNoise noise;
        // The drops are rebuilt from the dataset at each call, so a drop added between two calls
        // is seen by the second. Air resistance follows the button's state at that moment. A null
        // `previous` makes the fit start from the dataset's estimate; a given one is for a warm
        // start.
        return originfit::fitOrigin(fitDropsOf(dataset, noise, plugin->airResistanceButton->getState()),
                                    osg::Vec3d(dataset.origin), noise, previous, maxIterations);
    }
};

double distance(const osg::Vec3d& a, const osg::Vec3d& b) { return (a - b).length(); }

struct NoiseFreeCase {
    const char* file; // its ending picks the format
    Room room;
    SpeedBand band;
    unsigned seed;
};

TEST_F(OriginFitTest, NoiseFreeNfixAndNfiPatternsFitWithinFiveMillimetresAtEverySpeed)
{
    const NoiseFreeCase cases[] = {
        {"slow.nfix", Room::OneWall, kSlow, 3},       {"slow.nfix", Room::TwoWalls, kSlow, 5},
        {"slow.nfix", Room::WallAndFloor, kSlow, 7},  {"medium.nfix", Room::OneWall, kMedium, 3},
        {"medium.nfix", Room::TwoWalls, kMedium, 5},  {"medium.nfix", Room::WallAndFloor, kMedium, 7},
        {"fast.nfix", Room::OneWall, kFast, 3},       {"fast.nfix", Room::TwoWalls, kFast, 5},
        {"fast.nfix", Room::WallAndFloor, kFast, 7},  {"slow.nfi", Room::OneWall, kSlow, 4},
        {"slow.nfi", Room::TwoWalls, kSlow, 6},       {"slow.nfi", Room::WallAndFloor, kSlow, 8},
        {"medium.nfi", Room::OneWall, kMedium, 4},    {"medium.nfi", Room::TwoWalls, kMedium, 6},
        {"medium.nfi", Room::WallAndFloor, kMedium, 8}, {"fast.nfi", Room::OneWall, kFast, 4},
        {"fast.nfi", Room::TwoWalls, kFast, 6},       {"fast.nfi", Room::WallAndFloor, kFast, 8},
    };
    for (const NoiseFreeCase& c : cases) {
        // Tells the two endings apart by where ".nfi" stops. In "slow.nfi" it is found at 4, and 4
        // + 4 equals the length 8; in "slow.nfix" the sum is again 8 but the length is 9, so the
        // drops keep their own sizes.
        const bool nfi = std::string(c.file).find(".nfi") + 4 == std::string(c.file).size();
        stainsim::PatternSettings pattern = launchedIn(roomPattern(c.room, 20, c.seed), c.band);
        if (nfi) pattern = withFixedDrop(pattern);
        SCOPED_TRACE(std::string(c.file) + " room " + std::to_string(static_cast<int>(c.room)));
        Gorix* dataset = openPattern(c.file, pattern);
        const originfit::OriginFitResult result = fit(*dataset);
        // Ends the whole test, not just this case: the checks below make no sense without a fit.
        ASSERT_TRUE(result.fitted);
        EXPECT_TRUE(result.converged);
        EXPECT_EQ(result.dropsUsed, static_cast<int>(dataset->drops.size()));
        EXPECT_LT(distance(result.position, pattern.source), 0.005);
        EXPECT_TRUE(originfit::insideRegion(result, pattern.source));
        // Noise-free drops should agree with one source, so a down-weighted drop here means that
        // the flight model or the threshold has shifted, even if the position still passes.
        EXPECT_TRUE(result.downWeighted.empty());
        // Each drop's residual has two components across its flight, and the
        // origin takes three: the cost per degree of freedom.
        EXPECT_DOUBLE_EQ(result.residualScale, result.cost / (2.0 * result.dropsUsed - 3.0));
        close(c.file);
    }
}

// DXF drops all start at the speed slider's 6 m/s: the pattern keeps the
// stains of drops that hit at about that speed.
std::vector<stainsim::Stain> stainsHittingAtAbout(double speed, const stainsim::PatternSettings& pattern, size_t count)
{
    std::vector<stainsim::Stain> kept;
    // The bound is strict on both sides: for 6.0 a stain must hit at more than 5.8 and less than
    // 6.2 m/s. The first `count` matches are kept in the pattern's order, and there may be fewer,
    // so the caller has to check the size.
    for (const stainsim::Stain& stain : stainsim::simulatePattern(pattern))
        if (std::fabs(stain.impactSpeed - speed) < 0.2 && kept.size() < count) kept.push_back(stain);
    return kept;
}

TEST_F(OriginFitTest, DxfPatternsHittingAtTheSliderSpeedFitWithinTwoCentimetres)
{
    for (Room room : {Room::OneWall, Room::TwoWalls, Room::WallAndFloor}) {
        SCOPED_TRACE(static_cast<int>(room));
        // The band limits launch speeds while the filter below looks at impact speeds. That is why
        // 600 drops are simulated to keep at most 20.
        const stainsim::PatternSettings pattern = launchedIn(withFixedDrop(roomPattern(room, 600, 21)), {6.0, 9.0});
        const std::vector<stainsim::Stain> stains = stainsHittingAtAbout(6.0, pattern, 20);
        // Guards the premise: with too few matching stains, a poor fit would say little about the
        // DXF path.
        ASSERT_GE(stains.size(), 10u);
        Gorix* dataset = openStains("polylines.gorixdxf", stains);
        const originfit::OriginFitResult result = fit(*dataset);
        ASSERT_TRUE(result.fitted);
        EXPECT_LT(distance(result.position, pattern.source), 0.02);
        close("polylines.gorixdxf");
    }
}

TEST_F(OriginFitTest, NoisyNfixPatternsKeepTheSourceInTheRegionAndFitWithinThreeCentimetresAtMediumSpeed)
{
    for (const SpeedBand& band : {kSlow, kMedium, kFast}) {
        SCOPED_TRACE(band.minSpeed);
        int inside = 0;
        int patterns = 0;
        double errorSum = 0.0;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            // Ten seeds in three rooms make 30 patterns per speed band, and the counts above start
            // afresh for each band.
            for (Room room : {Room::OneWall, Room::TwoWalls, Room::WallAndFloor}) {
                const stainsim::PatternSettings pattern = withNoise(launchedIn(roomPattern(room, 20, seed), band), 2.0, 5.0);
                Gorix* dataset = openPattern("noisy.nfix", pattern);
                const originfit::OriginFitResult result = fit(*dataset);
                // EXPECT lets the loop go on after a failed fit; that pattern still counts in
                // `patterns` and in the mean error.
                EXPECT_TRUE(result.fitted);
                errorSum += distance(result.position, pattern.source);
                inside += originfit::insideRegion(result, pattern.source) ? 1 : 0;
                ++patterns;
                close("noisy.nfix");
            }
        }
        // Integer arithmetic for 80 % rounded up: with 30 patterns, (240 + 9) / 10 gives 24. A 90
        // % region would hold about 27 of 30 on average, so the lower bar leaves room for chance
        // in so small a sample.
        EXPECT_GE(inside, (8 * patterns + 9) / 10) << "the 90 % region held the source in " << inside << " of "
                                                   << patterns;
        // Exact comparison of doubles is sound here, because the band is a copy of the same
        // constant. The 3 cm limit applies to the mean error over the band, not to single
        // patterns.
        if (band.minSpeed == kMedium.minSpeed) {
            EXPECT_LE(errorSum / patterns, 0.03);
        }
    }
}

TEST_F(OriginFitTest, StainsTurnedTheWrongWayRoundAreDownWeightedAndDoNotDragTheFit)
{
    const stainsim::PatternSettings pattern = launchedIn(roomPattern(Room::OneWall, 20, 31), kMedium);
    std::vector<stainsim::Stain> stains = stainsim::simulatePattern(pattern);
    // Ascending, because the list of down-weighted drops is compared with it element by element.
    // The indices serve for stains, drops and residuals alike, so the test relies on loading
    // keeping the order of the stains.
    const std::vector<int> reversed = {2, 9, 15};
    for (int k : reversed) stains[static_cast<size_t>(k)].betaDegrees += 180.0;
    Gorix* dataset = openStains("reversed.nfix", stains);

    const originfit::OriginFitResult result = fit(*dataset);
    ASSERT_TRUE(result.fitted);
    EXPECT_EQ(result.downWeighted, reversed);
    EXPECT_LT(distance(result.position, pattern.source), 0.03);
    for (int k : reversed) EXPECT_GT(result.residuals[static_cast<size_t>(k)], originfit::kHuberThreshold);
}

TEST_F(OriginFitTest, FewerThanThreeUsableDropsGiveNoFitAndNoNumberThatIsNot)
{
    // Two drops are one short of the minimum. Both are usable, so the refusal comes from their
    // number and not from their quality.
    std::vector<stainsim::Stain> stains = stainsim::simulatePattern(launchedIn(roomPattern(Room::OneWall, 2, 1), kFast));
    ASSERT_EQ(stains.size(), 2u);
    Gorix* dataset = openStains("two.nfix", stains);
    const originfit::OriginFitResult result = fit(*dataset);
    EXPECT_FALSE(result.fitted);
    EXPECT_EQ(result.termination, originfit::FitTermination::tooFewDrops);
    EXPECT_EQ(result.usableDrops, 2);
    EXPECT_EQ(result.dropsUsed, 0);
    // -1.0 marks a drop that took no part in a fit; there is still one entry per drop, so indices
    // keep matching.
    EXPECT_EQ(result.residuals, std::vector<double>(2, -1.0));
    EXPECT_EQ(result.position, osg::Vec3d());
    // Infinity puts any point outside the region of a missing fit, where a zero or a NaN could
    // slip through a comparison.
    EXPECT_TRUE(std::isinf(originfit::mahalanobisSquared(result, osg::Vec3d())));

    // An empty list must also come back as "not fitted".
    const originfit::OriginFitResult none = originfit::fitOrigin({}, osg::Vec3d(), originfit::FitNoise());
    EXPECT_FALSE(none.fitted);
    EXPECT_EQ(none.usableDrops, 0);
}

TEST_F(OriginFitTest, TheIterationLimitKeepsTheBestPointMarkedNotConverged)
{
    const stainsim::PatternSettings pattern = withNoise(launchedIn(roomPattern(Room::TwoWalls, 20, 2), kSlow), 2.0, 5.0);
    Gorix* dataset = openPattern("limit.nfix", pattern);
    // No previous fit is passed, so the two iterations start from the pair-intersection estimate,
    // which the last check compares against.
    const originfit::OriginFitResult limited = fit(*dataset, nullptr, 2);
    ASSERT_TRUE(limited.fitted);
    EXPECT_FALSE(limited.converged);
    EXPECT_EQ(limited.termination, originfit::FitTermination::iterationLimit);
    EXPECT_EQ(limited.iterations, 2);
    EXPECT_TRUE(std::isfinite(limited.position.length()));
    // Stopping early must still leave a covariance that can be used, not one filled with
    // infinities or NaNs.
    EXPECT_TRUE(originfit::isFinite(limited.covariance));
    EXPECT_LT(distance(limited.position, pattern.source), distance(osg::Vec3d(dataset->origin), pattern.source))
        << "the best point so far is better than the start";
}

TEST_F(OriginFitTest, AWarmStartFromTheFitSettlesAtOnceOnTheSamePoint)
{
    const stainsim::PatternSettings pattern = withNoise(launchedIn(roomPattern(Room::WallAndFloor, 30, 4), kMedium), 2.0, 5.0);
    Gorix* dataset = openPattern("warm.nfix", pattern);
    const originfit::OriginFitResult cold = fit(*dataset);
    ASSERT_TRUE(cold.fitted);
    // Without its basis the fit cannot be kept as it is: the warm fit runs.
    originfit::OriginFitResult start = cold;
    // Only the copy loses its basis; `cold` stays whole for the comparisons below.
    start.basis = originfit::FitBasis();
    const originfit::OriginFitResult warm = fit(*dataset, &start);
    EXPECT_FALSE(warm.kept);
    ASSERT_TRUE(warm.fitted);
    EXPECT_TRUE(warm.converged);
    EXPECT_LT(distance(warm.position, cold.position), 1e-4);
    EXPECT_LE(warm.iterations, 3);
    // The region must settle too, not just the point: each semi-axis may differ by 1 %, so one of
    // 40 mm by 0.4 mm.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(warm.semiAxes[k], cold.semiAxes[k], 0.01 * cold.semiAxes[k]);
}

TEST_F(OriginFitTest, ADropStartedFarAboveItsBreakUpSpeedIsLeftOutOfTheFit)
{
    const stainsim::PatternSettings pattern = launchedIn(roomPattern(Room::OneWall, 12, 5), kFast);
    Gorix* dataset = openPattern("fast.nfix", pattern);
    const originfit::OriginFitResult before = fit(*dataset);
    // Capped at once to about 22 m/s, its steps are some 190 times shorter than at its start: a
    // trajectory of tens of thousands of points that every trace of the fit would walk again.
    testsupport::DropRecipe runaway;
    runaway.position = osg::Vec3f(0.0f, 0.3f, 1.0f);
    // About 4123 m/s in all, which is some 190 times the 22 m/s it is capped to.
    runaway.velocity = osg::Vec3f(4000.0f, 0.0f, 1000.0f);
    Drop* drop = testsupport::addDrop(*dataset, runaway);
    // Makes sure the recipe still yields the long trajectory this test is about; with a short one,
    // the checks below would prove nothing.
    ASSERT_GT(drop->points->size(), 2000u);

    // Asks for the drops directly, to see the flag of the added one. The test counts on that drop
    // being the last in the dataset, here and in the residuals.
    const std::vector<originfit::FitDrop> drops = fitDropsOf(*dataset, originfit::FitNoise(), true);
    EXPECT_FALSE(drops.back().usable);
    const originfit::OriginFitResult after = fit(*dataset);
    ASSERT_TRUE(after.fitted);
    EXPECT_EQ(after.usableDrops, before.usableDrops);
    EXPECT_EQ(after.residuals.back(), -1.0);
    // Far tighter than the other position limits: with the added drop left out, the second fit
    // works on the same usable drops as the first.
    EXPECT_LT(distance(after.position, before.position), 1e-9);
}

} // namespace
