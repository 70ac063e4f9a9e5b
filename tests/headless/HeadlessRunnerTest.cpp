// velmora-headless as a user drives it from a shell: the tab, the label lines,
// the JSON state, control changes and the exit status.
#include "tests/support/HeadlessRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using testsupport::runHeadless;

// Gives each test a directory of its own, made before the test and removed with its contents after
// it, along with helpers that write stain files there and split a run's output into lines.
class HeadlessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two test runs of the same test (two build trees) out of each other's files.
        directory_ = std::filesystem::temp_directory_path() /
                     ("headless-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name of a parameterised test contains a slash, as in "Test/unknownControl", so the
        // path can be two levels deep. create_directories makes both.
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string write(const std::string& name, const std::string& content) const
    {
        const std::string path = (directory_ / name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a run reads it. The full path is returned because the tests look for the dataset
        // under the name given on the command line.
        std::ofstream(path) << content;
        return path;
    }
    std::string directory() const { return directory_.string(); }

    // A line break at the end adds no empty last line: "a\nb\n" gives two entries. The tests that
    // count lines rely on this.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

private:
    std::filesystem::path directory_;
};

// Four stains, one to a line. The JSON test counts four drops and expects the first number of the
// first line, 5, as that drop's impact speed.
const char* const kNfi = "5 30 0 0 0 0.2 1.2\n5 30 90 0 0 -0.2 1.2\n6 45 20 0 0 0 1.0\n6 20 -40 0 0 0.3 0.9\n";

TEST_F(HeadlessRunnerTest, TabWithoutFilesListsTheEightGlobalControls)
{
    const auto run = runHeadless({"--tab"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // After the heading, each line holds row, column, kind, name and value with tabs between them.
    // The label and the button have no value, so their lines end in a tab.
    const std::vector<std::string> expected = {
        "tab\tGorix",
        "0\t0\ttoggle\tAir Resistance\ton",
        "0\t1\ttoggle\tOrigin Computation Type\ton",
        "0\t2\ttoggle\tIgnore upward\toff",
        "0\t3\ttoggle\tAll to all\ton",
        "0\t4\tlabel\tAngle\t",
        "0\t5\tfloatEdit\tangleEdit\t20",
        "0\t6\tbutton\twrteResults\t",
        "0\t7\tfloatEdit\toriginVelocity\t19",
    };
    EXPECT_EQ(lines(run.out), expected);
    // Compares the whole of standard error, so an additional message fails the test, as does a
    // plug-in that is built twice or never destroyed.
    EXPECT_EQ(run.err, "GorixPlugin::GorixPlugin\nGorixPlugin::~GorixPlugin\n");
}

TEST_F(HeadlessRunnerTest, TwoFilesFillRowsOneToFiveAndSixToTen)
{
    const std::string a = write("a.nfi", kNfi);
    const std::string b = write("b.nfi", kNfi);
    const auto run = runHeadless({a, b, "--tab"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int panelControls[2] = {0, 0};
    for (const std::string& line : lines(run.out)) {
        // atoi stops at the tab, so "10\t3\tlabel" gives 10. The heading has no number and gives
        // 0, the same as the rows of global controls; the next line skips both.
        const int row = std::atoi(line.c_str());
        if (line.rfind("tab", 0) == 0 || row == 0) continue;
        // Each file takes five rows below the global row: the first file 1 to 5, the second 6 to
        // 10.
        if (row >= 1 && row <= 5) ++panelControls[0];
        if (row >= 6 && row <= 10) ++panelControls[1];
    }
    EXPECT_EQ(panelControls[0], 17 + 1) << "seventeen controls and the fit's label";
    EXPECT_EQ(panelControls[1], 17 + 1) << "seventeen controls and the fit's label";
    // The label with the file's name sits in the second row of its block, so it is in row 2 for
    // the first file and in row 2 + 5 = 7 for the second. The fit's label moves from row 4 to row
    // 9 in the same way.
    EXPECT_NE(run.out.find("2\t3\tlabel\t" + a), std::string::npos);
    EXPECT_NE(run.out.find("7\t3\tlabel\t" + b), std::string::npos);
    EXPECT_NE(run.out.find("4\t3\tlabel\tFit: "), std::string::npos) << "the fit's label beside the origin label";
    EXPECT_NE(run.out.find("9\t3\tlabel\tFit: "), std::string::npos) << "the fit's label beside the origin label";
}

TEST_F(HeadlessRunnerTest, LabelLinesShowTheEstimateOfEveryFileInLoadOrder)
{
    const std::string b = write("b.nfi", kNfi);
    const std::string a = write("a.nfi", kNfi);
    // Loads b before a, so output sorted by name would fail the checks below.
    const auto run = runHeadless({b, a});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> out = lines(run.out);
    // Two files with two lines each. This is an ASSERT because the checks below index up to
    // out[3].
    ASSERT_EQ(out.size(), 4u) << "each label line, then its fit line";
    // rfind with position 0 can match only at the very start, so a result of 0 means the line
    // begins with this text.
    EXPECT_EQ(out[0].rfind(b + ": Origin: ", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("  fit: ", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind(a + ": Origin: ", 0), 0u) << out[2];
    EXPECT_EQ(out[3].rfind("  fit: ", 0), 0u) << out[3];
    EXPECT_NE(out[0].find("numIntersections:"), std::string::npos);
}

TEST_F(HeadlessRunnerTest, JsonHasEveryDropAndFollowsTheGlobalToggles)
{
    const std::string a = write("a.nfi", kNfi);
    const auto withDrag = runHeadless({a, "--json"});
    // The two runs differ in this one toggle alone, so a difference between their paths comes from
    // the air resistance.
    const auto withoutDrag = runHeadless({a, "--set", "Air Resistance=off", "--json"});
    ASSERT_EQ(withDrag.exitCode, 0) << withDrag.err;
    ASSERT_EQ(withoutDrag.exitCode, 0) << withoutDrag.err;
    const nlohmann::json on = nlohmann::json::parse(withDrag.out);
    const nlohmann::json off = nlohmann::json::parse(withoutDrag.out);
    ASSERT_EQ(on["datasets"].size(), 1u);
    const nlohmann::json& drops = on["datasets"][0]["drops"];
    ASSERT_EQ(drops.size(), 4u);
    EXPECT_EQ(on["datasets"][0]["file"], a);
    EXPECT_TRUE(drops[0]["measured"].get<bool>());
    EXPECT_NEAR(drops[0]["impactSpeed"].get<double>(), 5.0, 1e-9);
    // The path is listed from the stain outward: its first point is the drop's position on the
    // surface. The far end, "last", is therefore the one that drag moves.
    EXPECT_EQ(drops[0]["first"], drops[0]["position"]);
    EXPECT_GT(drops[0]["points"].get<int>(), 10);
    EXPECT_NE(drops[0]["last"], off["datasets"][0]["drops"][0]["last"]) << "air drag reshapes the path";
    EXPECT_EQ(on["datasets"][0]["origin"].size(), 3u);
}

TEST_F(HeadlessRunnerTest, PanelControlsAndUnloadWorkByFileName)
{
    const std::string a = write("a.nfi", kNfi);
    // A control on a file's panel is addressed as file:control=value, with the file named exactly
    // as it was loaded. A global control has no file part.
    const auto run = runHeadless({a, "--set", a + ":length=0.5", "--set", a + ":lineColor=0,1,0,1", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json state = nlohmann::json::parse(run.out);
    // The shorter length shows in the number of points on the drop's path, which has to fall below
    // 60.
    EXPECT_LT(state["datasets"][0]["drops"][0]["points"].get<int>(), 60);
    EXPECT_NE(run.err.find("Origin: "), std::string::npos) << "the length change reports the origin";

    // A colon in the file's own name: the control's name follows the last one.
    const std::string odd = write("scan:2.nfi", kNfi);
    // Split at the first colon, this argument would name a dataset ending in "scan", which is not
    // loaded, and the run would end with an error.
    const auto colon = runHeadless({odd, "--set", odd + ":length=0.5", "--json"});
    ASSERT_EQ(colon.exitCode, 0) << colon.err;
    EXPECT_LT(nlohmann::json::parse(colon.out)["datasets"][0]["drops"][0]["points"].get<int>(), 60);

    const auto unloaded = runHeadless({a, "--unload", a, "--tab"});
    ASSERT_EQ(unloaded.exitCode, 0) << unloaded.err;
    // The heading and the eight global controls make nine lines, so nothing of the unloaded file's
    // panel remains.
    EXPECT_EQ(lines(unloaded.out).size(), 9u) << unloaded.out;
}

TEST_F(HeadlessRunnerTest, ResultsButtonWritesIntoTheCurrentDirectory)
{
    const std::string a = write("a.nfi", kNfi);
    // The second argument is the directory the run works in, so that the results land in the
    // test's own folder.
    const auto run = runHeadless({a, "--set", "originVelocity=12.7", "--press", "wrteResults"}, directory());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The file's name takes the speed without its fraction: 12.7 gives res12, not res13. If the
    // file is missing, getline leaves the string empty and the comparison below fails.
    std::ifstream results(directory() + "/res12.csv");
    std::string first;
    std::getline(results, first);
    EXPECT_EQ(first, "Origin positions and origin velocity");
}

// One run and what it must give back: the status, and text that has to appear in each of the two
// output streams.
struct ExitCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases' names.
    const char* name;
    std::vector<std::string> arguments; // "{examples}" stands for the examples folder
    int exitCode;
    const char* message;      // part of standard error
    // An empty text is found in any output, so a case that leaves this out asks nothing of
    // standard output. An empty message does the same for standard error.
    const char* output = "";  // part of standard output (the rest of the run still done)
};

std::string withExamples(std::string argument)
{
    const std::string marker = "{examples}";
    // Replaces the marker only at the start of an argument: "{examples}/one-wall.nfi:length=5"
    // changes, "--set" stays as it is. An argument shorter than the marker simply compares
    // unequal.
    if (argument.compare(0, marker.size(), marker) == 0) argument.replace(0, marker.size(), GORIX_EXAMPLES);
    return argument;
}

// HeadlessRunnerTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class HeadlessExitTest : public HeadlessRunnerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(HeadlessExitTest, UsageErrorsUnreadableInputsAndMissingPlugins)
{
    const ExitCase& c = GetParam();
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(withExamples(argument));
    const auto run = runHeadless(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // On failure the whole of standard error is printed, as the message alone would not tell what
    // the run said instead.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
}

// Status 2 stands for a command line that cannot be carried out, 1 for an input file or plug-in
// module that cannot be used, and 0 for success. A missing input still lets the other files be
// reported. Both ends of a slider's range are allowed, so length=5 passes and 99 fails, while
// originVelocity takes 0 but must stay below 22.05. NaN is refused as well. Expected messages have
// the examples folder pasted in by the compiler; arguments get it from withExamples at run time.
INSTANTIATE_TEST_SUITE_P(
    Runs, HeadlessExitTest,
    ::testing::Values(
        ExitCase{"unknownControl", {"--set", "Gravity=1"}, 2, "no control 'Gravity' on the global tab"},
        ExitCase{"notANumber", {"--set", "angleEdit=wide"}, 2, "'wide' is not a value for 'angleEdit'"},
        ExitCase{"toggleWord", {"--set", "All to all=maybe"}, 2, "'maybe' is not a value"},
        ExitCase{"unknownDataset", {"--set", "x.nfi:length=1"}, 2, "no dataset is loaded as 'x.nfi'"},
        ExitCase{"pressAValue", {"--press", "angleEdit"}, 2, "not a push button"},
        ExitCase{"unknownOption", {"--fast"}, 2, "unknown option --fast"},
        ExitCase{"noHandler", {"stains.csv"}, 2, "no file handler takes 'stains.csv'"},
        ExitCase{"noArguments", {}, 2, "usage: velmora-headless"},
        ExitCase{"optionValueMissing", {"{examples}/one-wall.nfi", "--set"}, 2, "--set needs a value"},
        ExitCase{"snapshotPathMissing", {"--snapshot"}, 2, "--snapshot needs a value"},
        ExitCase{"sliderAboveItsRange", {"{examples}/one-wall.nfi", "--set", "{examples}/one-wall.nfi:length=99"}, 2,
                 "'99' is outside the range [0.1, 5] of 'length'"},
        ExitCase{"sliderBelowItsRange",
                 {"{examples}/one-wall.nfi", "--set", "{examples}/one-wall.nfi:velocity=0.5"}, 2,
                 "'0.5' is outside the range [1, 22] of 'velocity'"},
        ExitCase{"sliderNotANumber", {"{examples}/one-wall.nfi", "--set", "{examples}/one-wall.nfi:length=nan"}, 2,
                 "'nan' is outside the range [0.1, 5] of 'length'"},
        ExitCase{"sliderAtItsRangeEnd",
                 {"{examples}/one-wall.nfi", "--set", "{examples}/one-wall.nfi:length=5", "--json"}, 0, "",
                 "\"datasets\""},
        ExitCase{"unloadNotLoaded", {"{examples}/one-wall.nfi", "--unload", "{examples}/one-wall.nfix"}, 2,
                 "no dataset is loaded as '" GORIX_EXAMPLES "/one-wall.nfix'"},
        ExitCase{"unloadTwice",
                 {"{examples}/one-wall.nfi", "--unload", "{examples}/one-wall.nfi", "--unload", "{examples}/one-wall.nfi"},
                 2, "--unload " GORIX_EXAMPLES "/one-wall.nfi: no dataset"},
        ExitCase{"missingInputFile", {"/nonexistent/stains.nfix", "{examples}/one-wall.nfi"}, 1,
                 "/nonexistent/stains.nfix: cannot open", "one-wall.nfi: Origin: "},
        // The other options that take a value, given last: a usage error, never a read past the arguments.
        ExitCase{"truthWithoutValue", {"--truth"}, 2, "--truth needs a value"},
        ExitCase{"pluginWithoutValue", {"--tab", "--plugin"}, 2, "--plugin needs a value"},
        ExitCase{"pressWithoutValue", {"--press"}, 2, "--press needs a value"},
        ExitCase{"unloadWithoutValue", {"--unload"}, 2, "--unload needs a value"},
        ExitCase{"sceneWithoutValue", {"--scene"}, 2, "--scene needs a value"},
        // Messages that say what to do.
        ExitCase{"directory", {"{examples}"}, 2, "'" GORIX_EXAMPLES "' is a directory, not a stain file"},
        ExitCase{"unknownEndingListsTheEndings", {"stains.txt"}, 2,
                 "no file handler takes 'stains.txt': stain files end in .nfix, .nfi or .gorixdxf (in any case)"},
        ExitCase{"originSpeedNotANumber", {"--set", "originVelocity=nan"}, 2,
                 "'nan' is not a finite number, which 'originVelocity' needs"},
        ExitCase{"originSpeedNegative", {"--set", "originVelocity=-50"}, 2,
                 "'-50' is outside the range [0, 22.05) of 'originVelocity' (m/s at the source"},
        ExitCase{"originSpeedAboveBreakUp", {"{examples}/one-wall.nfi", "--set", "originVelocity=1e9"}, 2,
                 "'1e9' is outside the range [0, 22.05) of 'originVelocity'"},
        ExitCase{"originSpeedAtZero", {"--set", "originVelocity=0", "--tab"}, 0, "", "originVelocity\t0"},
        ExitCase{"angleBeyondFloats", {"--set", "angleEdit=1e40"}, 2, "'1e40' is not a finite number"},
        ExitCase{"angleAboveHalfATurn", {"--set", "angleEdit=180.5"}, 2,
                 "'180.5' is outside the range [0, 180] of 'angleEdit' (degrees"},
        ExitCase{"angleNegative", {"--set", "angleEdit=-1"}, 2, "'-1' is outside the range [0, 180] of 'angleEdit'"},
        ExitCase{"angleAtHalfATurn", {"--set", "angleEdit=180", "--tab"}, 0, "", "angleEdit\t180"},
        ExitCase{"threadsAboveTheLimit", {"--threads", "257"}, 2,
                 "--threads needs a whole number from 0 (one per core) to 256, got '257'"},
        ExitCase{"threadsFarAboveTheLimit", {"--threads", "999"}, 2, "got '999'"},
        ExitCase{"originsAboveTheLimit", {"--origins", "5"}, 2,
                 "--origins needs auto or a whole number from 1 to 4, got '5'"},
        ExitCase{"originsNotANumber", {"--origins", "two"}, 2, "got 'two'"},
        ExitCase{"originsZero", {"--origins", "0"}, 2, "got '0'"},
        ExitCase{"kappaSliderSaysItHoldsKappa",
                 {"{examples}/one-wall.nfix", "--set", "{examples}/one-wall.nfix:velocity=6"}, 2,
                 "'6' is outside the range [0.05, 0.3] of 'velocity': on an NFIX file this slider holds kappa"},
        ExitCase{"loadedTwice", {"{examples}/one-wall.nfi", "{examples}/one-wall.nfi"}, 0,
                 "velmora-headless: " GORIX_EXAMPLES "/one-wall.nfi is loaded again: both stay open", "one-wall.nfi: Origin: "},
        ExitCase{"missingModule", {"--plugin", "/nonexistent/libgorix.so"}, 1, "cannot open plug-in module"},
        ExitCase{"moduleWithoutFactory", {"--plugin", "libc.so.6"}, 1, "has no mvVRPluginInit"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Asking for help is a success and prints to standard output, whereas a run without arguments
// shows the usage on standard error and ends with 2.
TEST_F(HeadlessRunnerTest, HelpListsTheOptions)
{
    const auto run = runHeadless({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* option : {"--plugin", "--set", "--press", "--unload", "--tab", "--json"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

} // namespace
