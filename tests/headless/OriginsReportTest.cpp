// What velmora-headless tells of a wall struck by several blows: the origins
// its stains separate into, each stain's origin, the search that chose them,
// the fit's label, and --origins.
#include "tests/support/BlowBuilders.h"
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::runHeadless;

// Each test runs the program on the same wall of two blows, whose true sources stay in the fixture
// for comparison with what is reported.
class OriginsReportTest : public ::testing::Test {
protected:
    // Two blows 0.9 m apart on one wall, 28 stains each, as an NFIX file.
    void SetUp() override
    {
        blows = testsupport::blowsOnOneWall(2, 0.9, 28, 40);
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs on a file
        // that was not written.
        ASSERT_TRUE(stainsim::writeNfix(scratch.pathOf("blows.nfix"), blows.stains));
    }
    // Runs the wall's file with the given options and returns its one dataset. The file's name
    // goes first and --json last, so a caller passes only the options it wants to try.
    nlohmann::json datasetOf(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "blows.nfix");
        arguments.push_back("--json");
        const testsupport::HeadlessResult run = runHeadless(arguments, scratch.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return nlohmann::json::parse(run.out)["datasets"].at(0);
    }

    testsupport::ScratchDirectory scratch;
    stainsim::BlowStains blows;
};

double distance(const nlohmann::json& point, const osg::Vec3d& p)
{
    return (osg::Vec3d(point[0].get<double>(), point[1].get<double>(), point[2].get<double>()) - p).length();
}

TEST_F(OriginsReportTest, JsonCarriesEachOriginWithItsStainsAndEachStainsOrigin)
{
    const nlohmann::json dataset = datasetOf({});
    const nlohmann::json& origins = dataset["origins"];
    // The count must be exact before origins are matched with sources. On failure the search's own
    // record is printed, which shows how the number was chosen.
    ASSERT_EQ(origins.size(), 2u) << dataset["originSearch"];
    // One origin near each source, each with the fit's record and its stains' file lines.
    for (const osg::Vec3d& source : blows.sources) {
        // The sources are 0.9 m apart, so an origin within 0.1 m of one cannot also be near the
        // other.
        const auto near = std::count_if(origins.begin(), origins.end(),
                                        [&](const nlohmann::json& o) { return distance(o["position"], source) < 0.1; });
        EXPECT_EQ(near, 1) << origins;
    }
    std::set<int> lines;
    for (size_t k = 0; k < origins.size(); ++k) {
        const nlohmann::json& origin = origins[k];
        for (const char* key : {"position", "covariance", "semiAxes", "axes", "dropsUsed", "stains"})
            EXPECT_TRUE(origin.contains(key)) << key;
        EXPECT_FALSE(origin.contains("speedScale")) << "NFIX speeds are measured: no common launch speed";
        EXPECT_EQ(origin["dropsUsed"].get<size_t>(), origin["stains"].size());
        // insert reports false for a line already in the set, and the set spans all origins, so a
        // stain claimed by two of them fails here.
        for (const nlohmann::json& line : origin["stains"]) EXPECT_TRUE(lines.insert(line.get<int>()).second);
    }
    // Each stain's "origin" is the origin whose "stains" hold its file line.
    for (const nlohmann::json& drop : dataset["drops"]) {
        const nlohmann::json& origin = drop["origin"];
        // A stain that belongs to no origin has null here and is in none of the lists being
        // checked. Otherwise the value is an index into "origins", counted from 0.
        if (origin.is_null()) continue;
        const nlohmann::json& stains = origins.at(origin.get<size_t>())["stains"];
        EXPECT_NE(std::find(stains.begin(), stains.end(), drop["line"]), stains.end()) << drop;
    }
    const nlohmann::json& search = dataset["originSearch"];
    EXPECT_EQ(search["asked"], "auto");
    EXPECT_EQ(search["separation"], "separated");
    EXPECT_GE(search["candidates"].size(), 2u);
    // The second candidate is the one with two origins; it has to be supported for the wall to
    // count as separated.
    EXPECT_EQ(search["candidates"][1]["origins"], 2);
    EXPECT_TRUE(search["candidates"][1]["supported"].get<bool>());
}

TEST_F(OriginsReportTest, TheFitsLabelCountsTheOrigins)
{
    const testsupport::HeadlessResult run = runHeadless({"blows.nfix", "--tab"}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Fit: 2 origins \u2014 "), std::string::npos) << run.out;
    // Each blow made 28 stains, so this count means that none of the named origin's stains was
    // lost or given to the other.
    EXPECT_NE(run.out.find(" (28 stains); "), std::string::npos) << run.out;
}

TEST_F(OriginsReportTest, OneOriginAskedForIsTheSingleFit)
{
    const nlohmann::json dataset = datasetOf({"--origins", "1"});
    ASSERT_EQ(dataset["origins"].size(), 1u);
    // With one origin the list and the single fit must agree exactly, so the positions are
    // compared without a tolerance.
    EXPECT_EQ(dataset["origins"][0]["position"], dataset["fit"]["position"]);
    // A number that was asked for is recorded as a number; without the option the same field holds
    // the text "auto".
    EXPECT_EQ(dataset["originSearch"]["asked"], 1);
    // Half the stains given up: the wall holds more than one blow that one origin cannot separate.
    EXPECT_EQ(dataset["originSearch"]["separation"], "unclear");
}

TEST_F(OriginsReportTest, TheScenesDrawEachOriginsStainsAndRegionInItsColour)
{
    // The ending of the scene's name picks the format, so both files describe the same wall and
    // can be held to the same origins.
    for (const char* scene : {"room.gltf", "room.obj"}) {
        const testsupport::HeadlessResult run = runHeadless({"blows.nfix", "--scene", scene}, scratch.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const nlohmann::json gltf = nlohmann::json::parse(testsupport::readFile(scratch.pathOf("room.gltf")));
    std::vector<std::string> nodes;
    for (const nlohmann::json& node : gltf["nodes"]) nodes.push_back(node["name"]);
    for (const char* name : {"origin 1 stains", "origin 1 region", "origin 2 stains", "origin 2 region"})
        EXPECT_NE(std::find(nodes.begin(), nodes.end(), name), nodes.end()) << name;
    // Two origins were found, so a third region would be one too many.
    EXPECT_EQ(std::find(nodes.begin(), nodes.end(), "origin 3 region"), nodes.end());
    const std::string obj = testsupport::readFile(scratch.pathOf("room.obj"));
    // The OBJ format keeps its materials in a separate file, written beside the model under the
    // same base name.
    const std::string mtl = testsupport::readFile(scratch.pathOf("room.mtl"));
    for (const char* material : {"newmtl origin_1\n", "newmtl origin_1_region\n", "newmtl origin_2_region\n"})
        EXPECT_NE(mtl.find(material), std::string::npos) << material;
    // A material that is defined but never used would colour nothing, so the model itself must
    // refer to it.
    EXPECT_NE(obj.find("usemtl origin_2_region"), std::string::npos);
}

TEST_F(OriginsReportTest, TheReportListsTheOriginsAndEachStainsOrigin)
{
    const testsupport::HeadlessResult run = runHeadless({"blows.nfix", "--report", "case.html"}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = testsupport::readFile(scratch.pathOf("case.html"));
    EXPECT_NE(page.find("Origin 1 of 2</th>"), std::string::npos);
    EXPECT_NE(page.find("Origin 2 of 2</th>"), std::string::npos);
    EXPECT_NE(page.find("<th class=\"n\">origin</th>"), std::string::npos) << "the stain table's column";
    // The page counts origins from 1, while the JSON state's index starts at 0.
    EXPECT_NE(page.find("title=\"origin 2 of 2\""), std::string::npos);
    EXPECT_NE(page.find("origins of several blows, most stains first"), std::string::npos) << "the 3-D view's legend";
    // Two clearly separated blows must not bring up the warning that the next test looks for.
    EXPECT_EQ(page.find("More than one blow, not cleanly separated."), std::string::npos);
}

TEST_F(OriginsReportTest, TheReportWarnsWhereTheBlowsDoNotSeparate)
{
    const testsupport::HeadlessResult run =
        runHeadless({"blows.nfix", "--origins", "1", "--report", "case.html"}, scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string page = testsupport::readFile(scratch.pathOf("case.html"));
    EXPECT_NE(page.find("More than one blow, not cleanly separated."), std::string::npos);
    EXPECT_EQ(page.find("Origin 1 of"), std::string::npos) << "one origin: the fit's row alone";
    // With a single origin the column would say the same for every stain, so the table goes
    // without it.
    EXPECT_EQ(page.find("<th class=\"n\">origin</th>"), std::string::npos);
}

// A plain TEST, as it reads a ready example and has no need of the fixture's two blows.
TEST(OriginsReport, AWallOfOneBlowHasOneOriginTheFitAndItsLabelIsTheFits)
{
    const testsupport::HeadlessResult run =
        runHeadless({GORIX_EXAMPLES "/one-wall.nfix", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json dataset = nlohmann::json::parse(run.out)["datasets"].at(0);
    ASSERT_EQ(dataset["origins"].size(), 1u);
    EXPECT_EQ(dataset["origins"][0]["position"], dataset["fit"]["position"]);
    EXPECT_EQ(dataset["originSearch"]["separation"], "single");
    // Every stain must belong to the only origin, index 0; a stain left out would hold null and
    // fail.
    for (const nlohmann::json& drop : dataset["drops"]) EXPECT_EQ(drop["origin"], 0);
}

} // namespace
