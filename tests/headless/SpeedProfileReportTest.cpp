// Where a file's speeds were fitted, its speed profile reaches every output
// of the headless host with the same numbers: --json, the case report's
// figure and table (written into the page itself), and the glTF scene's
// line; where the speeds were measured, none of them has one.
#include "apps/headless/report/SpeedProfilePlot.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <osg/Vec3d>
#include <tiny_gltf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::HeadlessResult;
using testsupport::runHeadless;

// The example whose speeds are fitted. The first test expects exactly twelve profile points from
// it, so replacing the example means revisiting that count. GORIX_EXAMPLES has to be defined by
// the build as the folder path.
const std::string kLines = std::string(GORIX_EXAMPLES) + "/two-walls.gorixdxf";
// The counterpart with measured speeds, for which the profile must be absent from the JSON, the
// report and the scene.
const std::string kSized = std::string(GORIX_EXAMPLES) + "/two-walls.nfix";

// Parses the whole of standard output, so `arguments` must include --json. Only the first dataset
// is returned. A failed run is recorded with EXPECT, since gtest's ASSERT macros cannot be used in
// a function that returns a value, and parsing empty output then throws.
nlohmann::json datasetOf(const std::vector<std::string>& arguments)
{
    const HeadlessResult run = runHeadless(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out)["datasets"][0];
}

// Builds the expected text of a number as the page prints it: fixed(7.5, 2) gives "7.50". The
// precision comes from the argument through the `*` in the format.
std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The points of the glTF node named `name`'s line strip, back in the scene's frame (z up).
std::vector<osg::Vec3d> lineStripOf(const std::string& path, const std::string& name)
{
    tinygltf::Model model;
    std::string error;
    std::string warning;
    tinygltf::TinyGLTF reader;
    EXPECT_TRUE(reader.LoadASCIIFromFile(&model, &error, &warning, path)) << error;
    for (const tinygltf::Node& node : model.nodes) {
        // The name must match exactly, and the first node that carries it decides the result.
        if (node.name != name) continue;
        const tinygltf::Primitive& primitive = model.meshes.at(node.mesh).primitives.at(0);
        EXPECT_EQ(primitive.mode, TINYGLTF_MODE_LINE_STRIP);
        const tinygltf::Accessor& accessor = model.accessors.at(primitive.attributes.at("POSITION"));
        const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
        std::vector<osg::Vec3f> points(accessor.count);
        // The copy relies on the positions being tightly packed triples of 4-byte floats in buffer
        // 0, starting at the sum of the two offsets. Twelve points are 144 bytes.
        std::memcpy(points.data(), &model.buffers.at(0).data[view.byteOffset + accessor.byteOffset], accessor.count * 12);
        std::vector<osg::Vec3d> zUp;
        // Undoes the turn to glTF's y-up axes: the scene point (1, 2, 3) is stored as (1, 3, -2)
        // and comes back as (1, 2, 3).
        for (const osg::Vec3f& p : points) zUp.emplace_back(p.x(), -p.z(), p.y());
        return zUp;
    }
    // Empty stands for "no such node", which the test of measured speeds uses to show that the
    // line is absent.
    return {};
}

// The profile in the JSON is the reference. A second run writes the report and the scene, and
// their numbers are compared with it, so both runs have to give the same fit.
TEST(SpeedProfileReport, EveryOutputOfAFittedSpeedCarriesTheSameProfile)
{
    testsupport::ScratchDirectory scratch;
    const nlohmann::json dataset = datasetOf({kLines, "--json"});
    const nlohmann::json& profile = dataset["fit"]["speedProfile"];
    ASSERT_EQ(profile.size(), 12u);
    // Neighbours are compared pairwise, so two equal speeds in a row fail as well as a falling
    // one.
    for (size_t k = 1; k < profile.size(); ++k)
        EXPECT_LT(profile[k - 1]["speed"].get<double>(), profile[k]["speed"].get<double>());

    const std::string report = scratch.pathOf("case.html");
    const std::string scene = scratch.pathOf("scene.gltf");
    ASSERT_EQ(runHeadless({kLines, "--report", report, "--scene", scene}).exitCode, 0);
    const std::string page = testsupport::readFile(report);
    const size_t section = page.find("<h3>Speed profile</h3>");
    ASSERT_NE(section, std::string::npos);
    // Narrows the search to this section, so that a matching number elsewhere in the page cannot
    // satisfy the checks below.
    const std::string figure = page.substr(section, page.find("</section>", section) - section);
    EXPECT_NE(figure.find("<svg class=\"profile\""), std::string::npos);
    const nlohmann::json& launch = dataset["fit"]["launchSpeed"];
    EXPECT_NE(figure.find("launch speed: " + fixed(launch["value"].get<double>(), 1) + " m/s (90 %: " +
                          fixed(launch["low"].get<double>(), 1) + " to " + fixed(launch["high"].get<double>(), 1)),
              std::string::npos);
    // Every row of the table is one point of the profile, in the same numbers.
    for (const nlohmann::json& point : profile) {
        const std::vector<double> p = point["position"].get<std::vector<double>>();
        // Speeds have two decimals and coordinates three, with the position in one cell: 7.5 at
        // (0.1, 0.2, 1) becomes "7.50" and "0.100 0.200 1.000". The text stops after that cell,
        // which leaves later columns of the row unchecked.
        const std::string row = "<tr><td class=\"n\">" + fixed(point["speed"].get<double>(), 2) +
                                "</td><td class=\"n\">" + fixed(p[0], 3) + " " + fixed(p[1], 3) + " " +
                                fixed(p[2], 3) + "</td>";
        EXPECT_NE(figure.find(row), std::string::npos) << row;
    }
    const std::vector<osg::Vec3d> line = lineStripOf(scene, "fit speed profile");
    // Equal sizes are required before the loop, which uses one index for both sequences.
    ASSERT_EQ(line.size(), profile.size());
    for (size_t k = 0; k < line.size(); ++k) {
        const std::vector<double> p = profile[k]["position"].get<std::vector<double>>();
        // The scene stores single-precision floats, so exact equality with the JSON's doubles
        // cannot be asked for. Near 1 that rounding is below 1e-7, well inside the tolerance.
        EXPECT_LT((line[k] - osg::Vec3d(p[0], p[1], p[2])).length(), 1e-6);
    }
}

TEST(SpeedProfileReport, MeasuredSpeedsHaveNoProfileAnywhere)
{
    testsupport::ScratchDirectory scratch;
    const nlohmann::json dataset = datasetOf({kSized, "--json"});
    // empty() is true for a null as well as for an empty array, so either form passes.
    EXPECT_TRUE(dataset["fit"]["speedProfile"].empty());
    const std::string report = scratch.pathOf("case.html");
    const std::string scene = scratch.pathOf("scene.gltf");
    ASSERT_EQ(runHeadless({kSized, "--report", report, "--scene", scene}).exitCode, 0);
    EXPECT_EQ(testsupport::readFile(report).find("<h3>Speed profile</h3>"), std::string::npos);
    EXPECT_TRUE(lineStripOf(scene, "fit speed profile").empty());
}

TEST(SpeedProfileReport, DistanceIsFromTheWallTheStainsLieOnElseFromTheNearestStain)
{
    // An output of the calls below. It starts false, so the first check proves that the call sets
    // it, and it is still true before the second call, which must therefore clear it.
    bool fromPlane = false;
    // These four stains share the plane x = 0, so the distance is the point's x, 0.8. The nearest
    // stain, (0, -0.3, 1.1), is about 0.95 away, which tells the two rules apart.
    const std::vector<std::vector<double>> wall = {{0, 0, 0.5}, {0, 1, 0.6}, {0, 0.4, 1.5}, {0, -0.3, 1.1}};
    EXPECT_NEAR(headless::distanceFromStains(wall, {0.8, 0.2, 1.0}, fromPlane), 0.8, 1e-9);
    EXPECT_TRUE(fromPlane);
    // Two stains on x = 0 and two on y = 0 share no plane. The nearest, (0, 0.5, 0.5), is 0.5
    // away. The point is also 0.5 from both walls, so it is the flag that shows which rule was
    // used.
    const std::vector<std::vector<double>> walls = {{0, 0.5, 0.5}, {0, 1, 0.6}, {0.5, 0, 1.5}, {1, 0, 1.1}};
    EXPECT_NEAR(headless::distanceFromStains(walls, {0.5, 0.5, 0.5}, fromPlane), 0.5, 1e-9);
    EXPECT_FALSE(fromPlane);
}

} // namespace
