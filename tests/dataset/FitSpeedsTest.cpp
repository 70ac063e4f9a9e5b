// What the origin fit makes of the drops' speeds: the speed of a flight
// where it passes nearest the origin, the speed each stain format gives a
// drop, the common launch speed fitted where no speed was measured, and the
// speed profile.
#include "tests/support/PluginFixture.h"

#include "dataset/FitDrops.h"
#include "drop/FlightPhysics.h"
#include "drop/ImpactSpeedSolver.h"
#include "drop/FitFlight.h"
#include "origin/fit/OriginFit.h"
#include "tests/support/BlowBuilders.h"
#include "tests/support/FitDropBuilders.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

double distance(const osg::Vec3d& a, const osg::Vec3d& b) { return (a - b).length(); }

class FitSpeedsTest : public testsupport::PluginFixture {
protected:
    Gorix* openPattern(const std::string& name, const stainsim::PatternSettings& pattern)
    {
        EXPECT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stainsim::simulatePattern(pattern)));
        return open(scratch.pathOf(name));
    }
    std::vector<originfit::FitDrop> fitDrops(const Gorix& dataset) const
    {
        return fitDropsOf(dataset, plugin->fitNoise, plugin->airResistanceButton->getState());
    }
    originfit::OriginFitResult coldFit(const Gorix& dataset, const originfit::FitNoise& noise) const
    {
        return originfit::fitOrigin(fitDropsOf(dataset, noise, plugin->airResistanceButton->getState()),
                                    osg::Vec3d(dataset.origin), noise);
    }
};

stainsim::PatternSettings launchedBetween(stainsim::PatternSettings pattern, double minSpeed, double maxSpeed)
{
    pattern.minSpeed = minSpeed;
    pattern.maxSpeed = maxSpeed;
    return pattern;
}

// The drop's recorded speed (m/s) at path length `at` along its trajectory,
// between its points' speeds.
double recordedSpeedAt(const Drop& drop, double at)
{
    const osg::Vec3Array& points = *drop.points;
    const osg::Vec3Array& velocities = *drop.pointVelocities;
    double travelled = 0.0;
    for (size_t k = 0; k + 1 < points.size() && k + 1 < velocities.size(); ++k) {
        const double step = (osg::Vec3d(points[k + 1]) - osg::Vec3d(points[k])).length();
        if (travelled + step >= at) {
            const double share = step > 0.0 ? (at - travelled) / step : 0.0;
            return velocities[k].length() * (1.0 - share) + velocities[k + 1].length() * share;
        }
        travelled += step;
    }
    return velocities.back().length();
}

TEST_F(FitSpeedsTest, AFlightsSpeedAtItsNearestPointIsItsTrajectorysAndMovesWithoutJumps)
{
    Gorix* dataset = openPattern("wall.nfix", launchedBetween(stainsim::oneWallPattern(10, 4), 3.0, 9.0));
    const std::vector<originfit::FitDrop> drops = fitDrops(*dataset);
    for (size_t k = 0; k < drops.size(); ++k) {
        SCOPED_TRACE("drop " + std::to_string(k));
        const Drop& drop = *dataset->drops[k];
        const osg::Vec3Array& points = *drop.points;
        ASSERT_GE(points.size(), 40u);
        double lastLog = std::nan("");
        double lastPath = 0.0;
        double lastSlope = 0.0;
        // A target beside the flight, moved along it a millimetre at a time over many steps.
        const osg::Vec3d side(0.0, 0.02, 0.01);
        for (double along = 0.05; along < 0.35; along += 0.001) {
            const size_t index = static_cast<size_t>(along / 0.01);
            const osg::Vec3d a(points[index]);
            const osg::Vec3d b(points[index + 1]);
            const double share = along / 0.01 - static_cast<double>(index);
            const osg::Vec3d target = a + (b - a) * share + side;
            const originfit::ClosestOnFlight nearest = originfit::closestPointOnFlight(drops[k].flight, target);
            ASSERT_TRUE(nearest.valid);
            EXPECT_NEAR(nearest.speed, recordedSpeedAt(drop, nearest.pathLength), 0.01 * nearest.speed);
            const double logSpeed = std::log(nearest.speed);
            if (!std::isnan(lastLog)) {
                // Along the path the log speed changes at its slope; a jump of one step's
                // change of speed (the slope over a 1 cm step) would be ten times more than this.
                const double expected = 0.5 * (lastSlope + nearest.logSpeedSlope) * (nearest.pathLength - lastPath);
                const double stepChange =
                    std::max(std::fabs(lastSlope), std::fabs(nearest.logSpeedSlope)) * flight::kStartStepLength;
                EXPECT_NEAR(logSpeed - lastLog, expected, 1e-6 + 0.1 * stepChange);
            }
            lastLog = logSpeed;
            lastPath = nearest.pathLength;
            lastSlope = nearest.logSpeedSlope;
        }
    }
}

TEST_F(FitSpeedsTest, EachFormatGivesItsDropsTheSpeedWhatMeasuredItGives)
{
    const stainsim::PatternSettings pattern = launchedBetween(stainsim::twoWallPattern(12, 6), 5.0, 8.0);
    struct Case {
        const char* file;
        originfit::SpeedSource source;
        double logSpeedVariance; // of the start changes' speed entry, without a stain size
    };
    const Case cases[] = {
        {"walls.nfix", originfit::SpeedSource::measured, -1.0},
        {"walls.nfi", originfit::SpeedSource::fromFile, 0.30 * 0.30 + 0.02 * 0.02},
        {"walls.gorixdxf", originfit::SpeedSource::sharedLaunch, 0.7 * 0.7 + 0.02 * 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Gorix* dataset = openPattern(c.file, pattern);
        // The length slider gives drops without measurements the origin-velocity slider's speed less
        // their offsets, and measured drops their own speed again.
        userSets(dataset->lengthSlider, "3");
        const std::vector<originfit::FitDrop> drops = fitDrops(*dataset);
        ASSERT_EQ(drops.size(), dataset->drops.size());
        for (size_t k = 0; k < drops.size(); ++k) {
            const Drop& drop = *dataset->drops[k];
            EXPECT_EQ(drops[k].speed, c.source);
            const double speed = drops[k].flight.velocity.length();
            const double expected =
                c.source == originfit::SpeedSource::sharedLaunch ? dataset->velocitySlider->getValue() : drop.impactSpeed;
            EXPECT_NEAR(speed, expected, 1e-6 * expected);
            if (c.logSpeedVariance > 0.0) {
                EXPECT_NEAR(drops[k].startCovariance.m[2][2], c.logSpeedVariance, 1e-12);
            }
        }
        const originfit::OriginFitResult& fit = dataset->fit.result;
        ASSERT_TRUE(fit.fitted);
        EXPECT_EQ(fit.launch.fitted, c.source == originfit::SpeedSource::sharedLaunch);
        EXPECT_EQ(fit.globalUnknowns, fit.launch.fitted ? 4 : 3);
        plugin->unloadDataset(scratch.pathOf(c.file).c_str());
    }
}

TEST_F(FitSpeedsTest, MinErrorLeavesTheFitOnEachStainsOwnSolvedSpeed)
{
    const stainsim::PatternSettings pattern = launchedBetween(stainsim::oneWallPattern(16, 8), 4.0, 7.0);
    Gorix* dataset = openPattern("wall.nfix", pattern);
    const originfit::OriginFitResult measured = dataset->fit.result;
    ASSERT_TRUE(measured.fitted);
    userPresses(dataset->minErrorButton);
    // Every drop's trajectory now starts at the one speed the search chose ...
    const float common = dataset->drops.front()->velocity.length();
    for (const Drop* drop : dataset->drops) EXPECT_NEAR(drop->velocity.length(), common, 1e-4f);
    // ... and the fit still flies each from its stain's own speed, so it stands where it stood.
    const originfit::OriginFitResult after = dataset->fit.result;
    ASSERT_TRUE(after.fitted);
    EXPECT_LT(distance(after.position, measured.position), 1e-4);
    EXPECT_TRUE(originfit::insideRegion(after, pattern.source));
    EXPECT_EQ(after.speedSources.measured, after.dropsUsed);
}

// DXF drops launched within a few per cent of one speed, with the speed
// slider below it: the fitted launch speed finds it and the region holds the
// source. With the slider well above it the drops' straight fast flights say
// little of their speed and the slider's prior pulls the fit on; the speed
// profile, read at the true speed, still gives the source.
TEST_F(FitSpeedsTest, AnUnmeasuredCommonLaunchSpeedIsFittedAndTheProfileGivesTheOriginAtAKnownOne)
{
    const double launch = 8.0;
    for (const char* slider : {"5", "6", "11"}) {
        SCOPED_TRACE(std::string("slider ") + slider);
        stainsim::PatternSettings pattern = launchedBetween(stainsim::twoWallPattern(30, 11), launch, launch * 1.05);
        pattern.fixedDiameter = impact::fixedDropDiameter();
        Gorix* dataset = openPattern("walls.gorixdxf", pattern);
        userSets(dataset->velocitySlider, slider);
        const originfit::OriginFitResult fit = coldFit(*dataset, originfit::FitNoise());
        ASSERT_TRUE(fit.fitted);
        ASSERT_TRUE(fit.launch.fitted);
        EXPECT_NEAR(fit.launch.priorCentre, std::stod(slider), 1e-4);
        const std::vector<originfit::SpeedProfilePoint> atKnown =
            originfit::speedProfile(fitDrops(*dataset), fit, originfit::FitNoise(), {launch * 1.025});
        ASSERT_EQ(atKnown.size(), 1u);
        ASSERT_TRUE(atKnown[0].fitted);
        EXPECT_LT(distance(atKnown[0].position, pattern.source), 0.03);
        if (std::stod(slider) < launch) {
            EXPECT_LT(fit.launch.low, launch * 1.025);
            EXPECT_GT(fit.launch.high, launch * 1.025);
            EXPECT_LT(distance(fit.position, pattern.source), 0.05);
            EXPECT_TRUE(originfit::insideRegion(fit, pattern.source));
        }
        plugin->unloadDataset(scratch.pathOf("walls.gorixdxf").c_str());
    }
}

TEST_F(FitSpeedsTest, AGivenLaunchSpeedRangeIsTheCommonSpeedsPriorAtNinetyPercent)
{
    stainsim::PatternSettings pattern = launchedBetween(stainsim::oneWallPattern(24, 12), 5.0, 6.0);
    pattern.fixedDiameter = impact::fixedDropDiameter();
    Gorix* dataset = openPattern("wall.gorixdxf", pattern);
    originfit::FitNoise noise;
    noise.launchSpeedLow = 4.0;
    noise.launchSpeedHigh = 9.0;
    const originfit::OriginFitResult fit = coldFit(*dataset, noise);
    ASSERT_TRUE(fit.launch.fitted);
    EXPECT_NEAR(fit.launch.priorCentre, 6.0, 1e-9);
    EXPECT_NEAR(std::exp(std::log(fit.launch.priorCentre) + 1.645 * fit.launch.priorLogSigma), 9.0, 1e-9);
    // Without a range the prior is centred on the slider's speed with σ 0.7.
    const originfit::OriginFitResult free = coldFit(*dataset, originfit::FitNoise());
    EXPECT_NEAR(free.launch.priorCentre, dataset->velocitySlider->getValue(), 1e-4);
    EXPECT_DOUBLE_EQ(free.launch.priorLogSigma, originfit::kLaunchPriorSpread);
}

TEST_F(FitSpeedsTest, TheSpeedProfileHoldsEachSpeedAndPassesThroughTheFit)
{
    stainsim::PatternSettings pattern = launchedBetween(stainsim::twoWallPattern(30, 5), 6.0, 7.0);
    pattern.fixedDiameter = impact::fixedDropDiameter();
    Gorix* dataset = openPattern("walls.gorixdxf", pattern);
    const std::vector<originfit::FitDrop> drops = fitDrops(*dataset);
    const originfit::OriginFitResult fit = coldFit(*dataset, plugin->fitNoise);
    ASSERT_TRUE(fit.launch.fitted);
    std::vector<double> speeds = originfit::profileSpeeds();
    ASSERT_EQ(speeds.size(), 12u);
    EXPECT_DOUBLE_EQ(speeds.front(), 1.5);
    EXPECT_NEAR(speeds.back(), 15.0, 1e-12);
    speeds.push_back(fit.launch.speed); // the fit's own speed among them, out of order
    const std::vector<originfit::SpeedProfilePoint> profile = originfit::speedProfile(drops, fit, plugin->fitNoise, speeds);
    ASSERT_EQ(profile.size(), speeds.size());
    for (size_t k = 0; k < profile.size(); ++k) EXPECT_EQ(profile[k].launchSpeed, speeds[k]);
    const originfit::SpeedProfilePoint& atFit = profile.back();
    ASSERT_TRUE(atFit.fitted);
    EXPECT_LT(distance(atFit.position, fit.position), 0.005);
    // Held at its own speed the fit costs what its data cost; every other speed costs more or about that.
    const double dataCost = atFit.cost;
    for (const originfit::SpeedProfilePoint& point : profile)
        if (point.fitted) {
            EXPECT_GE(point.cost, dataCost - 0.05 * dataCost - 1.0) << point.launchSpeed;
        }
    // The slowest and the fastest speed put the origin farther off than the fit.
    ASSERT_TRUE(profile.front().fitted && profile[11].fitted);
    EXPECT_GT(distance(profile.front().position, pattern.source), distance(fit.position, pattern.source));
    EXPECT_GT(distance(profile[11].position, pattern.source), distance(fit.position, pattern.source));
    EXPECT_TRUE(originfit::speedProfile(drops, originfit::OriginFitResult(), plugin->fitNoise, speeds).empty());
}

TEST_F(FitSpeedsTest, MeasuredSpeedsGiveNoLaunchSpeedAndNoProfile)
{
    Gorix* dataset = openPattern("wall.nfix", stainsim::oneWallPattern(12, 3));
    const originfit::OriginFitResult& fit = dataset->fit.result;
    ASSERT_TRUE(fit.fitted);
    EXPECT_FALSE(fit.launch.fitted);
    EXPECT_EQ(fit.globalUnknowns, 3);
    EXPECT_TRUE(originfit::speedProfile(fitDrops(*dataset), fit, plugin->fitNoise, originfit::profileSpeeds()).empty());
}

// Loaded with the length slider at 2 m, a source 1.6 m from the wall puts the
// flights' nearest points at their cut ends; after the slider opens them the
// refit must not keep what the cut made of the fit.
TEST_F(FitSpeedsTest, AFitAfterTheLengthLimitOpensCutFlightsIsAsGoodAsACold)
{
    stainsim::PatternSettings pattern = launchedBetween(stainsim::oneWallPattern(24, 14), 4.0, 6.0);
    pattern.source = osg::Vec3d(1.6, 0.1, 1.3);
    pattern.maxPathLength = 4.0;
    pattern.angleNoiseDegrees = 2.0;
    pattern.widthNoisePercent = 5.0;
    Gorix* dataset = openPattern("far.nfix", pattern);
    userSets(dataset->lengthSlider, "5");
    const originfit::OriginFitResult& refit = dataset->fit.result;
    const originfit::OriginFitResult cold = coldFit(*dataset, plugin->fitNoise);
    ASSERT_TRUE(refit.fitted && cold.fitted);
    EXPECT_LE(refit.cost, cold.cost * (1.0 + 1e-9));
    EXPECT_TRUE(originfit::insideRegion(refit, pattern.source));
}

} // namespace
