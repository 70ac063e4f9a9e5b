// velmora-headless --snapshot: a picture of the scene in four views,
// rendered without a window, in which the analyst finds the trajectories,
// the stains, the origin sphere and the true source.
#include "tests/support/HeadlessRun.h"
#include "tools/stainsim/PatternSimulator.h"
#include "tests/support/PluginFixture.h"
#include "tools/stainsim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <osg/Image>
#include <osgDB/ReadFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::runHeadless;

constexpr int kPictureWidth = 1600;  // pixels
constexpr int kPictureHeight = 1240; // pixels

// Colour classes of the picture, in 0 to 255 per channel.
struct Rgb {
    int r, g, b;
};

// The default line colour of a dataset (1, 0.9, 1).
bool isLineColour(const Rgb& c) { return c.r >= 235 && c.g >= 205 && c.g <= 240 && c.b >= 235; }
// The translucent red of the origin sphere over the dark background.
bool isSphereRed(const Rgb& c) { return c.r - std::max(c.g, c.b) >= 35 && c.g < 80 && c.b < 80; }
bool isStainCyan(const Rgb& c) { return c.r <= 130 && c.g >= 180 && c.b >= 220; }
bool isSourceGreen(const Rgb& c) { return c.r <= 130 && c.g >= 220 && c.b <= 150; }
bool isLabelText(const Rgb& c) { return c.r >= 200 && c.g >= 190 && c.b >= 110 && c.b <= 180; }
// The mark at the centre of the origin estimate (1, 0.55, 0.1).
bool isCentreOrange(const Rgb& c) { return c.r >= 235 && c.g >= 120 && c.g <= 160 && c.b <= 50; }

struct ColourClass {
    const char* name;
    std::function<bool(const Rgb&)> matches;
};

// Number of pixels of each class.
std::vector<int> countColours(const osg::Image& image, const std::vector<ColourClass>& classes)
{
    std::vector<int> counts(classes.size(), 0);
    for (int t = 0; t < image.t(); ++t) {
        for (int s = 0; s < image.s(); ++s) {
            const osg::Vec4 colour = image.getColor(s, t);
            const Rgb c{static_cast<int>(colour.r() * 255.0f + 0.5f), static_cast<int>(colour.g() * 255.0f + 0.5f),
                        static_cast<int>(colour.b() * 255.0f + 0.5f)};
            for (size_t k = 0; k < classes.size(); ++k)
                if (classes[k].matches(c)) ++counts[k];
        }
    }
    return counts;
}

// Sets an environment variable for the child processes started while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedEnvironment() { unsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
};

bool builtWithoutRenderer(const testsupport::HeadlessResult& run)
{
    return run.err.find("built without the snapshot renderer") != std::string::npos;
}

// Whether the run could not render because this machine or this build has
// no offscreen renderer.
bool cannotRender(const testsupport::HeadlessResult& run)
{
    return run.exitCode == 2 && (run.err.find("EGL") != std::string::npos || builtWithoutRenderer(run));
}

class SnapshotTest : public ::testing::Test {
protected:
    // Simulates a one-wall pattern into the NFI file `name` with its truth
    // beside it. NFI drops carry a speed and no size, so no line turns red:
    // every red pixel belongs to the origin sphere.
    void writePattern(const std::string& name, int dropCount)
    {
        const stainsim::PatternSettings pattern = stainsim::oneWallPattern(dropCount, 7);
        const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(pattern);
        ASSERT_FALSE(stains.empty()) << "the simulator gave no stains";
        ASSERT_TRUE(stainsim::writeNfi(scratch.pathOf(name), stains));
        ASSERT_TRUE(stainsim::writeTruth(stainsim::truthPathFor(scratch.pathOf(name)), pattern, stains));
    }

    // Runs the host with `arguments` and reads the picture it wrote to
    // shot.png; null with `skipped` set when this machine or build cannot
    // render offscreen.
    osg::ref_ptr<osg::Image> snapshot(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--snapshot", "shot.png"});
        const testsupport::HeadlessResult run = runHeadless(arguments, scratch.path());
        if (cannotRender(run)) {
            skipped = true;
            return nullptr;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return osgDB::readRefImageFile(scratch.pathOf("shot.png"));
    }

    testsupport::ScratchDirectory scratch;
    bool skipped = false;
};

TEST_F(SnapshotTest, PictureShowsTrajectoriesStainsOriginSphereAndTrueSource)
{
    writePattern("wall.nfi", 12);
    const osg::ref_ptr<osg::Image> picture = snapshot({"wall.nfi"});
    if (skipped) GTEST_SKIP() << "no offscreen renderer on this machine or in this build";
    ASSERT_TRUE(picture.valid()) << "no readable shot.png";
    ASSERT_EQ(picture->s(), kPictureWidth);
    ASSERT_EQ(picture->t(), kPictureHeight);

    const std::vector<ColourClass> classes = {
        {"trajectory line colour", isLineColour}, {"origin sphere red", isSphereRed},
        {"stain cyan", isStainCyan},              {"true source green", isSourceGreen},
        {"label text", isLabelText},              {"estimate centre orange", isCentreOrange},
    };
    const std::vector<int> counts = countColours(*picture, classes);
    for (size_t k = 0; k < classes.size(); ++k) {
        SCOPED_TRACE(classes[k].name);
        // Each shows in four views; a few hundred pixels at the least.
        EXPECT_GE(counts[k], 200);
    }
}

TEST_F(SnapshotTest, CentreMarkShowsThroughALargeSphereAndNoCrossWithoutATruth)
{
    writePattern("wall.nfi", 12);
    std::remove(stainsim::truthPathFor(scratch.pathOf("wall.nfi")).c_str());
    // Without air resistance the back-traced NFI flights scatter: a sphere of
    // a few decimetres around the centre.
    const osg::ref_ptr<osg::Image> picture = snapshot({"wall.nfi", "--set", "Air Resistance=off"});
    if (skipped) GTEST_SKIP() << "no offscreen renderer on this machine or in this build";
    ASSERT_TRUE(picture.valid()) << "no readable shot.png";

    const std::vector<int> counts = countColours(
        *picture, {{"estimate centre orange", isCentreOrange}, {"true source green", isSourceGreen}});
    // A 9 × 9 pixel square in each of the four views.
    EXPECT_GE(counts[0], 4 * 60) << "the centre mark is hidden";
    EXPECT_EQ(counts[1], 0) << "a true source drawn without a truth";
}

TEST_F(SnapshotTest, EmptySceneGivesAPictureOfTheGridAndNoSphere)
{
    const osg::ref_ptr<osg::Image> picture = snapshot({});
    if (skipped) GTEST_SKIP() << "no offscreen renderer on this machine or in this build";
    ASSERT_TRUE(picture.valid()) << "no readable shot.png";
    ASSERT_EQ(picture->s(), kPictureWidth);
    ASSERT_EQ(picture->t(), kPictureHeight);

    const std::vector<int> counts = countColours(
        *picture, {{"label text", isLabelText}, {"origin sphere red", isSphereRed}, {"centre", isCentreOrange}});
    EXPECT_GE(counts[0], 200) << "no grid labels or captions";
    EXPECT_EQ(counts[1], 0) << "red where there is no origin sphere";
    EXPECT_EQ(counts[2], 0) << "a centre mark where there is no estimate";
}

TEST_F(SnapshotTest, WithoutAnEglDisplayTheRunCompletesAndExitsWithStatusTwo)
{
    writePattern("wall.nfi", 6);
    // With no EGL vendor to load, the EGL library offers no display at all.
    const ScopedEnvironment noVendor("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");

    const testsupport::HeadlessResult run =
        runHeadless({"wall.nfi", "--snapshot", "shot.png", "--scene", "scene.osgt"}, scratch.path());

    if (builtWithoutRenderer(run)) GTEST_SKIP() << "built without the snapshot renderer";
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("velmora-headless: snapshot shot.png: no surfaceless EGL display"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.rfind("wall.nfi: Origin: ", 0), 0u) << run.out;
    EXPECT_FALSE(testsupport::readFile(scratch.pathOf("scene.osgt")).empty()) << "the scene was not written";
    EXPECT_TRUE(testsupport::readFile(scratch.pathOf("shot.png")).empty()) << "a picture without a display";
}

TEST_F(SnapshotTest, UnwritablePictureIsReportedWithStatusTwo)
{
    writePattern("wall.nfi", 6);

    const testsupport::HeadlessResult run =
        runHeadless({"wall.nfi", "--snapshot", "no-such-directory/shot.png"}, scratch.path());
    if (cannotRender(run)) GTEST_SKIP() << "no offscreen renderer: " << run.err;

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("snapshot no-such-directory/shot.png: cannot write the picture"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.rfind("wall.nfi: Origin: ", 0), 0u) << run.out;
}

} // namespace
