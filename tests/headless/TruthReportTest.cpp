// velmora-headless beside a known source: which truth file belongs to which
// dataset, the line that tells how far the origin estimate lies from the true
// source, and truth files that cannot be used.
#include "tests/support/HeadlessRun.h"
#include "sim/PatternSimulator.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace {

using testsupport::runHeadless;

// A final newline adds no empty entry: "a\nb\n" gives two lines and empty text gives none. Blank
// lines in between are kept, so the size checks in the tests notice them.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// A truth file with nothing but a source; the x coordinate tells the truth
// files of a test apart.
std::string sourceJson(double x, double y = 0.0, double z = 0.0)
{
    // The inner braces become an array and the outer pair an object with one key, so
    // sourceJson(3.0) gives {"source":[3.0,0.0,0.0]}. The dump keeps doubles exactly, which lets
    // tests compare coordinates with ==.
    return nlohmann::json{{"source", {x, y, z}}}.dump();
}

// Shared by the plain tests and the two parameterised ones. gtest builds a new fixture object for
// each test, so each has its own `scratch`. The usual order is to write the input files, run the
// host inside that directory and then inspect its output.
class TruthReportTest : public ::testing::Test {
protected:
    // Simulates a small one-wall pattern into `name` (NFIX) inside the
    // scratch directory; with `withTruth` its truth goes beside it.
    stainsim::PatternSettings writePattern(const std::string& name, unsigned seed, bool withTruth)
    {
        // The drop count is fixed and the seed picks the pattern. The returned settings hold the
        // true source, against which a test can measure the host's estimate.
        const stainsim::PatternSettings pattern = stainsim::oneWallPattern(12, seed);
        const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(pattern);
        EXPECT_FALSE(stains.empty()) << "the simulator gave no stains";
        EXPECT_TRUE(stainsim::writeNfix(scratch.pathOf(name), stains));
        // Tests that supply their own truth file pass false, so that no generated one beside the
        // dataset competes with it.
        if (withTruth) {
            EXPECT_TRUE(stainsim::writeTruth(stainsim::truthPathFor(scratch.pathOf(name)), pattern, stains));
        }
        return pattern;
    }

    testsupport::HeadlessResult run(const std::vector<std::string>& arguments)
    {
        // The host works inside the scratch directory, so arguments are plain file names and the
        // output can be compared with those same names.
        return runHeadless(arguments, scratch.path());
    }

    // The "truth" entry of every dataset of a --json run, null where there is none.
    static std::vector<nlohmann::json> truthsOf(const testsupport::HeadlessResult& result)
    {
        // Keeps the order of the datasets and puts a null where an entry is missing, so index k
        // here is dataset k of the run. The key is looked for first because reading an absent key
        // from a const JSON object is not allowed.
        std::vector<nlohmann::json> truths;
        const nlohmann::json state = nlohmann::json::parse(result.out);
        for (const nlohmann::json& dataset : state["datasets"])
            truths.push_back(dataset.contains("truth") ? dataset["truth"] : nlohmann::json());
        return truths;
    }

    testsupport::ScratchDirectory scratch;
};

// The same input is run twice, once for the printed lines and once for the JSON. The JSON is
// checked against the simulated source and the printed text against the same values, within its
// rounding.
TEST_F(TruthReportTest, BesideTruthPrintsTheDistanceFromTheSourceAfterTheLabelLine)
{
    const stainsim::PatternSettings pattern = writePattern("wall.nfix", 5, true);

    const testsupport::HeadlessResult text = run({"wall.nfix"});
    const testsupport::HeadlessResult json = run({"wall.nfix", "--json"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;

    const nlohmann::json dataset = nlohmann::json::parse(json.out)["datasets"][0];
    const osg::Vec3d origin(dataset["origin"][0], dataset["origin"][1], dataset["origin"][2]);
    // Estimate minus source: a positive dx means that the estimate lies at a larger x than the
    // true source.
    const osg::Vec3d offset = origin - pattern.source;

    const std::vector<std::string> printed = lines(text.out);
    // The label line, the truth line and the fit line, in that order.
    ASSERT_EQ(printed.size(), 3u) << text.out;
    EXPECT_EQ(printed[0].rfind("wall.nfix: Origin: ", 0), 0u) << printed[0];
    // regex_match has to cover the whole line, so extra text fails. Group 1 is the distance, which
    // admits no minus sign, and groups 2 to 4 are the signed offsets.
    const std::regex truthLine(R"(  truth: (\d+\.\d{3}) m from source \(dx=(-?\d+\.\d{3}) dy=(-?\d+\.\d{3}) dz=(-?\d+\.\d{3})\))");
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(printed[1], numbers, truthLine)) << printed[1];
    // Rounding to three decimals moves a value by at most half a millimetre: 0.1234 is printed as
    // 0.123, which is 0.0004 off. The added 1e-9 absorbs floating-point error at the boundary.
    constexpr double kPrinted = 0.0005 + 1e-9; // m, three decimals
    EXPECT_NEAR(std::stod(numbers[1]), offset.length(), kPrinted);
    EXPECT_NEAR(std::stod(numbers[2]), offset.x(), kPrinted);
    EXPECT_NEAR(std::stod(numbers[3]), offset.y(), kPrinted);
    EXPECT_NEAR(std::stod(numbers[4]), offset.z(), kPrinted);

    const nlohmann::json& truth = dataset["truth"];
    EXPECT_EQ(truth["file"], "wall.nfix.truth.json");
    // Compared exactly: the source has to pass through the truth file and the JSON without being
    // rounded.
    EXPECT_EQ(osg::Vec3d(truth["source"][0], truth["source"][1], truth["source"][2]), pattern.source);
    EXPECT_NEAR(truth["distance"].get<double>(), offset.length(), 1e-6);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(truth["offset"][axis].get<double>(), offset[axis], 1e-6);

    // The fit line: the fit, its distance from the source and where the source lies to its 90 % region.
    const nlohmann::json& fitTruth = truth["fit"];
    // The lines below index into this object, so the test stops here when it is missing.
    ASSERT_TRUE(fitTruth.is_object()) << truth;
    const osg::Vec3d fitted(dataset["fit"]["position"][0], dataset["fit"]["position"][1], dataset["fit"]["position"][2]);
    EXPECT_NEAR(fitTruth["distance"].get<double>(), (fitted - pattern.source).length(), 1e-9);
    // The half-widths per axis and the joint region's semi-axes, each named.
    const std::regex fitLine(
        "  fit: \\S+ \\S+ \\S+, per axis \u00b1(\\S+) (\\S+) (\\S+) \\(90 %\\), 90 % region: semi-axes (\\S+) (\\S+) (\\S+), "
        "\\d+ drops, \\d+ down-weighted, speeds measured, (\\d+\\.\\d{3}) m from source \\(dx=.*\\), source (inside|outside) the 90 % region");
    // This overwrites the captures of the truth line, which therefore have to be checked before
    // it. Groups 1 to 3 are the half-widths, 4 to 6 the semi-axes, 7 the distance and 8 the word
    // inside or outside.
    ASSERT_TRUE(std::regex_match(printed[2], numbers, fitLine)) << printed[2];
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(std::stod(numbers[1 + k]), dataset["fit"]["perAxisHalfWidths90"][k].get<double>(), kPrinted);
        EXPECT_NEAR(std::stod(numbers[4 + k]), dataset["fit"]["semiAxes"][k].get<double>(), kPrinted);
    }
    EXPECT_NEAR(std::stod(numbers[7]), fitTruth["distance"].get<double>(), kPrinted);
    // Either verdict passes; what counts is that the text and the JSON agree on it.
    EXPECT_EQ(numbers[8] == "inside", fitTruth["insideRegion"].get<bool>());
}

// A source a few millimetres from the estimate: each offset is printed to the
// millimetre, estimate minus source, and one below half a millimetre as 0.000.
TEST_F(TruthReportTest, MillimetreOffsetsArePrintedToTheMillimetre)
{
    // No truth is written here because the source has to be placed relative to an estimate that
    // only the first run reveals. The second run must then arrive at the same estimate.
    writePattern("wall.nfix", 5, false);
    const testsupport::HeadlessResult json = run({"wall.nfix", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json origin = nlohmann::json::parse(json.out)["datasets"][0]["origin"];
    const double x = origin[0].get<double>();
    const double y = origin[1].get<double>();
    const double z = origin[2].get<double>();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the host reads it.
    std::ofstream(scratch.pathOf("near.json")) << sourceJson(x + 0.003, y - 0.002, z + 0.0001);

    const testsupport::HeadlessResult text = run({"wall.nfix", "--truth", "near.json"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> printed = lines(text.out);
    ASSERT_EQ(printed.size(), 3u) << text.out;
    // Estimate minus source is (-0.003, 0.002, -0.0001). Its length is about 0.0036, printed as
    // 0.004, and the tiny negative dz must appear as 0.000 and not as -0.000.
    EXPECT_EQ(printed[1], "  truth: 0.004 m from source (dx=-0.003 dy=0.002 dz=0.000)");
    EXPECT_EQ(printed[2].rfind("  fit: ", 0), 0u) << printed[2];
}

// Two datasets, a.nfix and b.nfix, and truth files whose x coordinate names
// them: 1 beside a.nfix, 2 beside b.nfix, 3 in source.json, 4 in other.json.
struct TruthCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    bool besideA;
    bool besideB;
    // Appended after the two dataset names and --json.
    std::vector<std::string> truthArguments;
    int exitCode;
    // No value means that the dataset must report no truth at all.
    std::optional<double> truthOfA; // x of the source a.nfix reports
    std::optional<double> truthOfB;
    // Must not be null, since the test dereferences it to see whether it is empty.
    const char* errorPart; // in standard error; empty for none
};

// Adds GetParam to the fixture, so the table-driven test can use the same helpers as the plain
// ones.
class TruthAssignmentTest : public TruthReportTest, public ::testing::WithParamInterface<TruthCase> {};

TEST_P(TruthAssignmentTest, EachDatasetReportsTheTruthThatBelongsToIt)
{
    const TruthCase& c = GetParam();
    writePattern("a.nfix", 1, false);
    writePattern("b.nfix", 2, false);
    if (c.besideA) scratch.write("a.nfix.truth.json", sourceJson(1.0));
    if (c.besideB) scratch.write("b.nfix.truth.json", sourceJson(2.0));
    // Both files exist in every case, but a case refers to them only through its --truth
    // arguments. Their mere presence must not give a dataset a truth.
    scratch.write("source.json", sourceJson(3.0));
    scratch.write("other.json", sourceJson(4.0));

    std::vector<std::string> arguments = {"a.nfix", "b.nfix", "--json"};
    arguments.insert(arguments.end(), c.truthArguments.begin(), c.truthArguments.end());
    const testsupport::HeadlessResult result = run(arguments);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // With an empty errorPart nothing is asserted about standard error; the exit code alone covers
    // those cases.
    if (*c.errorPart) {
        EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
    }
    // Parsed for the failing cases too: with status 2 the host must still print the state of both
    // datasets.
    const std::vector<nlohmann::json> truths = truthsOf(result);
    ASSERT_EQ(truths.size(), 2u);
    const std::optional<double> expected[2] = {c.truthOfA, c.truthOfB};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "a.nfix" : "b.nfix");
        if (!expected[k]) {
            EXPECT_TRUE(truths[k].is_null()) << truths[k];
            continue;
        }
        ASSERT_TRUE(truths[k].is_object());
        // Exact comparison is sound here because 1, 2, 3 and 4 have exact double representations.
        EXPECT_EQ(truths[k]["source"][0].get<double>(), *expected[k]);
    }
}

// The cases trace the order of precedence. A file beside a dataset wins over an unmatched --truth
// file, which only fills the gaps: with 1 beside a.nfix, source.json gives b.nfix 3. A --truth
// path that names a dataset, even through "./", serves that dataset alone, so b.nfix stays without
// one. Two unmatched files are both left out with status 2, while a missing one leaves b.nfix its
// own 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, TruthAssignmentTest,
    ::testing::Values(
        TruthCase{"BesideFiles", true, true, {}, 0, 1.0, 2.0, ""},
        TruthCase{"NoTruthAnywhere", false, false, {}, 0, std::nullopt, std::nullopt, ""},
        TruthCase{"TruthNamedAfterADatasetStaysWithIt", true, false, {"--truth", "./a.nfix.truth.json"}, 0, 1.0,
                  std::nullopt, ""},
        TruthCase{"UnmatchedTruthFillsDatasetsWithoutTheirOwn", true, false, {"--truth", "source.json"}, 0, 1.0, 3.0,
                  ""},
        TruthCase{"UnmatchedTruthGivesWayToBesideFiles", true, true, {"--truth", "source.json"}, 0, 1.0, 2.0, ""},
        TruthCase{"TwoUnmatchedTruthsApplyNowhere", false, false, {"--truth", "source.json", "--truth", "other.json"}, 2,
                  std::nullopt, std::nullopt, "more than one --truth file names no loaded dataset"},
        TruthCase{"MissingTruthFileIsReportedAndTheOthersStillApply", false, true, {"--truth", "missing.json"}, 2,
                  std::nullopt, 2.0, "missing.json: cannot open the truth file"}),
    [](const ::testing::TestParamInfo<TruthCase>& info) { return std::string(info.param.name); });

TEST_F(TruthReportTest, DatasetWithoutAnEstimateSaysSoInsteadOfADistance)
{
    scratch.write("source.json", sourceJson(3.0, 0.25, 1.5));

    // missing.nfix is never written, so the host has a dataset entry with no stains and no
    // estimate, while the truth file itself is readable.
    const testsupport::HeadlessResult text = run({"missing.nfix", "--truth", "source.json"});
    const testsupport::HeadlessResult json = run({"missing.nfix", "--truth", "source.json", "--json"});

    // An unreadable stain file gives status 1, whereas the truth-file errors tested here give 2.
    EXPECT_EQ(text.exitCode, 1) << "a stain file that cannot be read\n" << text.err;
    const std::vector<std::string> expected = {
        "missing.nfix: origin:",
        "  truth: no origin estimate to compare with the source (3.000 0.250 1.500)",
        "  fit: none (0 usable drops)",
    };
    // Comparing whole vectors also fails on an additional or reordered line.
    EXPECT_EQ(lines(text.out), expected);
    const nlohmann::json truth = truthsOf(json).at(0);
    // The truth entry is still there, because the source is known; only the values that need an
    // estimate are null.
    EXPECT_TRUE(truth["distance"].is_null()) << truth;
    EXPECT_TRUE(truth["offset"].is_null()) << truth;
    EXPECT_TRUE(truth["fit"].is_null()) << truth;
}

struct BrokenTruth {
    const char* name;
    // Written unchanged as the truth file beside the dataset.
    const char* content;
    // Starts with the colon that follows the file name. Syntax errors continue with a line number,
    // as in ":3: ", and errors of content go straight on to the message.
    const char* errorPart; // after the file name in standard error
};

class BrokenTruthTest : public TruthReportTest, public ::testing::WithParamInterface<BrokenTruth> {};

TEST_P(BrokenTruthTest, IsReportedWithItsFileAndTheEstimateStillPrints)
{
    // Without a generated truth, the broken file written next is the only one beside the dataset.
    writePattern("wall.nfix", 3, false);
    scratch.write("wall.nfix.truth.json", GetParam().content);

    const testsupport::HeadlessResult result = run({"wall.nfix"});

    // The truth error decides the status even though the estimate is printed in full.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(std::string("wall.nfix.truth.json") + GetParam().errorPart), std::string::npos)
        << result.err;
    const std::vector<std::string> printed = lines(result.out);
    // Two lines and not three: an unusable truth leaves no truth line behind.
    ASSERT_EQ(printed.size(), 2u) << result.out;
    EXPECT_EQ(printed[0].rfind("wall.nfix: Origin: ", 0), 0u) << printed[0];
    EXPECT_EQ(printed[1].rfind("  fit: ", 0), 0u) << "the fit line, without a truth to compare with: " << printed[1];
}

INSTANTIATE_TEST_SUITE_P(
    Contents, BrokenTruthTest,
    ::testing::Values(BrokenTruth{"NotJsonOnLineThree", "{\n  \"source\": [1, 2, 3],\n  oops\n}\n",
                                  ":3: the truth file is not JSON"},
                      BrokenTruth{"Empty", "", ":1: the truth file is not JSON"},
                      BrokenTruth{"NoSource", "{\"origin\": [1, 2, 3]}", ": the truth file has no \"source\""},
                      BrokenTruth{"TwoCoordinates", "{\"source\": [1, 2]}", ": the truth file has no \"source\""},
                      BrokenTruth{"FourCoordinates", "{\"source\": [1, 2, 3, 4]}", ": the truth file has no \"source\""},
                      BrokenTruth{"TextCoordinate", "{\"source\": [\"1\", 2, 3]}", ": the truth file has no \"source\""},
                      BrokenTruth{"ArrayAtTheTop", "[1, 2, 3]", ": the truth file has no \"source\""}),
    [](const ::testing::TestParamInfo<BrokenTruth>& info) { return std::string(info.param.name); });

} // namespace
