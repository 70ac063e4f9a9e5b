// velmora-headless --snapshot: a picture of the scene in four views,
// rendered without a window, in which the analyst finds the trajectories,
// the stains, the origin sphere and the true source.
#include "tests/support/HeadlessRun.h"
#include "apps/headless/PictureColours.h"
#include "sim/PatternSimulator.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <nlohmann/json.hpp>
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
// The mark at the centre of the origin estimate: opaque red (1, 0, 0), far
// brighter than the translucent sphere over the dark background.
bool isCentreRed(const Rgb& c) { return c.r >= 235 && c.g <= 40 && c.b <= 40; }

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
        {"label text", isLabelText},              {"estimate centre red", isCentreRed},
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
        *picture, {{"estimate centre red", isCentreRed}, {"true source green", isSourceGreen}});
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
        *picture, {{"label text", isLabelText}, {"origin sphere red", isSphereRed}, {"centre", isCentreRed}});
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

// ---- one picture language ------------------------------------------------

bool isColour(const Rgb& c, const osg::Vec4f& colour)
{
    const auto near = [](int value, float channel) { return std::abs(value - static_cast<int>(std::lround(channel * 255.0f))) <= 3; };
    return near(c.r, colour.r()) && near(c.g, colour.g()) && near(c.b, colour.b());
}

// The pixels of `colour` in the view at the picture's top left (from above):
// how many, and the width and height of the box around them.
struct ColourPatch {
    int count = 0;
    int width = 0;
    int height = 0;
};

ColourPatch patchOf(const osg::Image& image, const osg::Vec4f& colour)
{
    int sMin = image.s(), sMax = -1, tMin = image.t(), tMax = -1;
    ColourPatch patch;
    for (int t = image.t() / 2; t < image.t(); ++t) { // rows count from the bottom: the top half
        for (int s = 0; s < image.s() / 2; ++s) {
            const osg::Vec4 c = image.getColor(s, t);
            const Rgb rgb{static_cast<int>(c.r() * 255.0f + 0.5f), static_cast<int>(c.g() * 255.0f + 0.5f),
                          static_cast<int>(c.b() * 255.0f + 0.5f)};
            if (!isColour(rgb, colour)) continue;
            ++patch.count;
            sMin = std::min(sMin, s), sMax = std::max(sMax, s), tMin = std::min(tMin, t), tMax = std::max(tMax, t);
        }
    }
    patch.width = sMax - sMin + 1;
    patch.height = tMax - tMin + 1;
    return patch;
}

TEST_F(SnapshotTest, TheFitsRegionIsOutlinedAroundItsCentreMark)
{
    // NFIX stains carry their sizes: the file gets a fit.
    const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::oneWallPattern(20, 7));
    ASSERT_TRUE(stainsim::writeNfix(scratch.pathOf("wall.nfix"), stains));
    const osg::ref_ptr<osg::Image> picture = snapshot({"wall.nfix"});
    if (skipped) GTEST_SKIP() << "no offscreen renderer on this machine or in this build";
    ASSERT_TRUE(picture.valid());
    const ColourPatch fit = patchOf(*picture, headless::colours::kFit);
    // The centre mark is a square of 15 pixels; the outline reaches beyond it.
    EXPECT_GT(fit.count, 15 * 15 + 40) << "no outline beside the centre mark";
    EXPECT_GT(std::max(fit.width, fit.height), 15 + 6) << fit.width << " x " << fit.height;
    EXPECT_LT(std::max(fit.width, fit.height), 400) << "the outline is of the region, not of the view";
}

TEST_F(SnapshotTest, EachThingHasOneColourInTheReportTheSnapshotAndTheScene)
{
    writePattern("wall.nfi", 12); // with its truth beside it
    const testsupport::HeadlessResult run = runHeadless(
        {"wall.nfi", "--report", "r.html", "--scene", "s.gltf", "--snapshot", "shot.png"}, scratch.path());
    if (cannotRender(run)) GTEST_SKIP() << "no offscreen renderer on this machine or in this build";
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The report's colours, as its page and its 3-D view use them.
    const std::string page = testsupport::readFile(scratch.pathOf("r.html"));
    const std::string open = "<script type=\"application/json\" id=\"report-document\">";
    const size_t begin = page.find(open) + open.size();
    const nlohmann::json colours =
        nlohmann::json::parse(page.substr(begin, page.find("</script>", begin) - begin))["report"]["colours"];

    tinygltf::Model model;
    std::string error;
    std::string warning;
    tinygltf::TinyGLTF reader;
    ASSERT_TRUE(reader.LoadASCIIFromFile(&model, &error, &warning, scratch.pathOf("s.gltf"))) << error;
    auto materialHex = [&](const std::string& name) {
        for (const tinygltf::Material& material : model.materials) {
            if (material.name.find(name) == std::string::npos) continue;
            const std::vector<double>& c = material.pbrMetallicRoughness.baseColorFactor;
            return headless::colours::cssHex(osg::Vec4f(c[0], c[1], c[2], c[3]));
        }
        return std::string("none");
    };
    const std::pair<const char*, const char*> things[] = {
        {"stain", "stains"}, {"true source", "truth"}, {"straight-line estimate", "straightLine"},
        {"origin marker", "estimate"}};
    for (const auto& [material, colour] : things) EXPECT_EQ(materialHex(material), colours[colour]) << material;

    const osg::ref_ptr<osg::Image> picture = osgDB::readRefImageFile(scratch.pathOf("shot.png"));
    ASSERT_TRUE(picture.valid());
    for (const osg::Vec4f& colour : {headless::colours::kStain, headless::colours::kTrueSource, headless::colours::kEstimate}) {
        SCOPED_TRACE(headless::colours::cssHex(colour));
        EXPECT_EQ(headless::colours::cssHex(colour)[0], '#');
        EXPECT_GT(patchOf(*picture, colour).count, 20) << "drawn in the snapshot in the report's colour";
    }
    EXPECT_EQ(colours["stains"], headless::colours::cssHex(headless::colours::kStain));
    EXPECT_EQ(colours["truth"], headless::colours::cssHex(headless::colours::kTrueSource));
    EXPECT_EQ(colours["estimate"], headless::colours::cssHex(headless::colours::kEstimate));
}

} // namespace
