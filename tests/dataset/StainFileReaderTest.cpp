// NFI and NFIX stain files: directions from the measured angles, the stain
// fields, comments and "flat" stains, and the lines that make no stain.
#include "drop/ImpactSpeedSolver.h"
#include "tests/support/PluginFixture.h"

#include <cmath>

namespace {

// Writes small NFI and NFIX files, opens them through the plug-in and checks the drops that come
// out. The extension in the file name decides how a line is read: seven numbers with a speed for
// NFI, eight with volume and width for NFIX, where the speed is solved. A line that gives a stain
// adds a drop in file order; another line is skipped with a message on stderr, which the tests
// capture from before the file is opened.
constexpr float kTolerance = 1e-5f;

::testing::AssertionResult near(const osg::Vec3f& actual, const osg::Vec3f& expected, float tolerance = kTolerance)
{
    // The tolerance is a distance, not a limit per axis. A NaN coordinate makes the comparison
    // false and so counts as a failure.
    if ((actual - expected).length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") is not ("
                                         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

class StainFileTest : public testsupport::PluginFixture {};

// One stain line and the start velocity direction it must give.
struct DirectionCase {
    const char* name;
    const char* fileName;
    const char* content;
    osg::Vec3f direction; // unit
};

class StainDirectionTest : public StainFileTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(StainDirectionTest, BuildsTheDirectionInTheStainFrameAndTurnsIt)
{
    const DirectionCase& c = GetParam();
    Gorix* dataset = openText(c.fileName, c.content);
    ASSERT_EQ(dataset->drops.size(), 1u);
    const Drop& drop = *dataset->drops.front();
    // A copy is normalised, because normalize changes the vector in place and the drop is const.
    // The speed drops out, so NFI and NFIX rows can be compared alike.
    osg::Vec3f direction = drop.velocity;
    direction.normalize();
    EXPECT_TRUE(near(direction, c.direction, 1e-4f));
    // The rows share one position, which must come through unchanged: the turn about the vertical
    // applies to the direction and not to the place of the stain.
    EXPECT_TRUE(near(drop.position, osg::Vec3f(0.5f, -0.25f, 1.5f)));
    EXPECT_TRUE(drop.measured);
}

// Sine and cosine of 45 degrees, about 0.7071. It stands above the rows because objects in one
// file are initialised from top to bottom.
const float kHalf = std::sqrt(0.5f);

// With angles a and b the unturned rows fit (sin a, -cos a sin b, -cos a cos b): a = 0, b = 90
// gives (0, -1, 0). The third angle then turns the result about z, in radians for NFI and degrees
// for NFIX; a quarter turn takes (1, 0, 0) to (0, -1, 0), clockwise seen from above. At 45 degrees
// a "flat" comment line changes z from -0.7071 to 0.7071, and the word after the numbers of a
// stain has no effect.
INSTANTIATE_TEST_SUITE_P(
    Angles, StainDirectionTest,
    ::testing::Values(
        DirectionCase{"nfiStraightDown", "a.nfi", "5 0 0 0 0.5 -0.25 1.5\n", {0, 0, -1}},
        DirectionCase{"nfiAlongTheNormal", "a.nfi", "5 90 0 0 0.5 -0.25 1.5\n", {1, 0, 0}},
        DirectionCase{"nfiBetaNinety", "a.nfi", "5 0 90 0 0.5 -0.25 1.5\n", {0, -1, 0}},
        DirectionCase{"nfiThetaIsRadians", "a.nfi", "5 90 0 3.14159265 0.5 -0.25 1.5\n", {-1, 0, 0}},
        DirectionCase{"nfiQuarterTurn", "a.nfi", "5 90 0 1.57079633 0.5 -0.25 1.5\n", {0, -1, 0}},
        DirectionCase{"nfixHalfTurnInDegrees", "a.nfix", "0.1 4 90 0 180 0.5 -0.25 1.5\n", {-1, 0, 0}},
        DirectionCase{"nfixFortyFive", "a.nfix", "0.1 4 45 0 0 0.5 -0.25 1.5\n", {kHalf, 0, -kHalf}},
        DirectionCase{"nfixFlatComment", "a.nfix", "# flat floor\n0.1 4 45 0 0 0.5 -0.25 1.5\n", {kHalf, 0, kHalf}},
        DirectionCase{"nfixFlatStaysOnAfterLaterComments", "a.nfix", "# flat floor\n# measured by hand\n0.1 4 45 0 0 0.5 -0.25 1.5\n", {kHalf, 0, kHalf}},
        DirectionCase{"nfixFlatOnlyInComments", "a.nfix", "0.1 4 45 0 0 0.5 -0.25 1.5 flat\n", {kHalf, 0, -kHalf}}),
    [](const ::testing::TestParamInfo<DirectionCase>& info) { return std::string(info.param.name); });

TEST_F(StainFileTest, NfiStainKeepsItsSpeedAnglesAndGetsTheFixedDrop)
{
    Gorix* dataset = openText("a.nfi", "5 30 60 0 0 0 1\n");
    ASSERT_EQ(dataset->drops.size(), 1u);
    const Drop& drop = *dataset->drops.front();
    EXPECT_NEAR(drop.velocity.length(), 5.0f, kTolerance);
    EXPECT_EQ(drop.impactSpeed, 5.0);
    // The file gives these two angles in degrees and the drop holds radians: 30 becomes about
    // 0.5236.
    EXPECT_NEAR(drop.impactAngle, 30.0 * M_PI / 180.0, 1e-6);
    EXPECT_NEAR(drop.directionAngle, 60.0 * M_PI / 180.0, 1e-6);
    // An NFI line has no stain size, so the drop gets the fixed diameter, and width and volume
    // stay zero.
    EXPECT_EQ(drop.diameter, impact::fixedDropDiameter());
    EXPECT_EQ(drop.density, 1055.0);
    EXPECT_EQ(drop.surfaceTension, 0.06);
    EXPECT_EQ(drop.stainWidth, 0.0);
    EXPECT_EQ(drop.stainVolume, 0.0);
    EXPECT_GT(drop.points->size(), 10u) << "air drag on by default must give a finite path";
    EXPECT_TRUE(std::isfinite(drop.points->back().x()));
    EXPECT_EQ(dataset->floorHeight, 0.0f);
}

TEST_F(StainFileTest, NfixStainGetsItsSizeAndTheSolvedSpeed)
{
    Gorix* dataset = openText("a.nfix", "0.11842 3.8 60 20 0 0 0 1\n");
    ASSERT_EQ(dataset->drops.size(), 1u);
    const Drop& drop = *dataset->drops.front();
    // The width is given in millimetres and kept in metres, 3.8 to 0.0038, while the volume keeps
    // the file's number.
    EXPECT_NEAR(drop.stainWidth, 0.0038, 1e-9);
    EXPECT_NEAR(drop.stainVolume, 0.11842, 1e-7);
    EXPECT_NEAR(drop.impactAngle, 60.0 * M_PI / 180.0, 1e-6);
    EXPECT_NEAR(drop.directionAngle, 20.0 * M_PI / 180.0, 1e-6);
    // The expected diameter fits a sphere holding the stain volume divided by the slider's kappa
    // of 0.15: 0.11842 / 0.15 = 0.78947, and the cube root of 6 * 0.78947 / pi is 1.1467 mm.
    EXPECT_NEAR(drop.diameter, 0.0011467, 1e-7);
    EXPECT_GT(drop.impactSpeed, 0.0);
    EXPECT_NEAR(drop.velocity.length(), static_cast<float>(drop.impactSpeed), 1e-4f);
}

TEST_F(StainFileTest, NfixTurnsTheSpeedSliderIntoKappaEvenWithoutAFile)
{
    // Switched off first so that the check below can tell that opening an NFIX dataset switches it
    // on. The path is never written to, so the name alone must bring about the kappa range and
    // value.
    plugin->originTypeButton->setState(false);
    Gorix* dataset = open(scratch.pathOf("missing.nfix"));
    EXPECT_EQ(dataset->velocityLabel->getLabel(), "Kappa");
    EXPECT_EQ(dataset->velocitySlider->getMin(), 0.05f);
    EXPECT_EQ(dataset->velocitySlider->getMax(), 0.3f);
    EXPECT_EQ(dataset->velocitySlider->getValue(), 0.15f);
    EXPECT_TRUE(plugin->originTypeButton->getState());
    EXPECT_TRUE(dataset->drops.empty());
}

TEST_F(StainFileTest, StainsComeInFileOrderAndAFinalLineBreakMakesNoStain)
{
    Gorix* dataset = openText("a.nfi", "1 0 0 0 0 0 1\n2 0 0 0 0 0 2\n3 0 0 0 0 0 3\n");
    ASSERT_EQ(dataset->drops.size(), 3u);
    // The last number of each line is the height, 1 to 3, and serves as a mark of the line the
    // drop came from.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dataset->drops[k]->position.z(), static_cast<float>(k + 1));
}

// Lines that do not give all their numbers make no stain and name file and line.
struct SkippedLineCase {
    const char* name;
    const char* fileName;
    const char* content;
    size_t drops;
    // Matched as part of the output, so a row may give just the beginning of the message.
    const char* diagnostic; // after "<path>:"
};

class SkippedLineTest : public StainFileTest, public ::testing::WithParamInterface<SkippedLineCase> {};

TEST_P(SkippedLineTest, MakesNoStainAndSaysWhere)
{
    const SkippedLineCase& c = GetParam();
    const std::string path = scratch.write(c.fileName, c.content);
    testing::internal::CaptureStderr();
    Gorix* dataset = open(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dataset->drops.size(), c.drops);
    // Other text on stderr is allowed; the path with the line number must stand directly before
    // the message.
    EXPECT_NE(err.find(path + ":" + c.diagnostic), std::string::npos) << err;
}

// Lines count from 1 and a blank line counts too. A leading # marks a comment in NFIX but not in
// NFI, where the line is skipped with a message. A last line without a line break is still read,
// and "0.1 4" falls short of eight numbers.
INSTANTIATE_TEST_SUITE_P(
    Lines, SkippedLineTest,
    ::testing::Values(
        SkippedLineCase{"blankLine", "a.nfi", "1 0 0 0 0 0 1\n\n2 0 0 0 0 0 2\n", 2, "2: stain line skipped: expected 7 numbers"},
        SkippedLineCase{"textLine", "a.nfi", "speed alpha beta\n1 0 0 0 0 0 1\n", 1, "1: stain line skipped: expected 7 numbers"},
        SkippedLineCase{"hashLineInNfi", "a.nfi", "# not a comment here\n1 0 0 0 0 0 1\n", 1, "1: stain line skipped"},
        SkippedLineCase{"tooFewNumbers", "a.nfix", "0.1 4 45 0 0 0.5 -0.25\n", 0, "1: stain line skipped: expected 8 numbers"},
        SkippedLineCase{"lastLineWithoutBreak", "a.nfix", "0.1 4 45 0 0 0.5 -0.25 1\n0.1 4", 1, "2: stain line skipped"}),
    [](const ::testing::TestParamInfo<SkippedLineCase>& info) { return std::string(info.param.name); });

TEST_F(StainFileTest, MissingFileIsNamedAndLeavesAnEmptyDataset)
{
    const std::string path = scratch.pathOf("nowhere.nfi");
    testing::internal::CaptureStderr();
    Gorix* dataset = open(path);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(dataset, nullptr);
    EXPECT_TRUE(dataset->drops.empty());
    // With no line to point at, the message follows the path without a number.
    EXPECT_NE(err.find(path + ": cannot open"), std::string::npos) << err;
}

TEST_F(StainFileTest, LineLongerThanTheBufferIsReadAsSeveral)
{
    // 999 characters make one piece; the rest of the line is a second piece
    // that holds a stain of its own.
    std::string line(995, ' ');
    // 995 spaces and these four characters fill the 999 exactly, so the first piece holds two
    // numbers and is skipped, and the second starts at the 5. A cut two characters later would
    // take the 5 into the first piece and leave six numbers for the second, which is no stain.
    line += "1 0 ";
    line += "5 0 0 0 0 0 7\n";
    ASSERT_GT(line.size(), 999u);
    testing::internal::CaptureStderr();
    Gorix* dataset = openText("long.nfi", line);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(dataset->drops.size(), 1u) << err;
    EXPECT_EQ(dataset->drops.front()->position.z(), 7.0f);
    EXPECT_NE(err.find("long.nfi:1: stain line skipped"), std::string::npos) << "both pieces belong to line 1: " << err;
}

} // namespace
