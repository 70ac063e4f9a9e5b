// The stainsim command as a user runs it.
#include "tests/support/ScratchDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace {

// GORIX_BIN_DIR must be defined by the build as a string literal; the program is run from that
// directory, not looked up on the PATH.
const std::string kStainsim = std::string(GORIX_BIN_DIR) + "/stainsim";

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class StainsimCommand : public ::testing::Test {
protected:
    // Runs stainsim with `arguments` (already quoted for the shell) in the scratch directory.
    CommandResult run(const std::string& arguments)
    {
        // The cd comes first and is joined with &&, so relative output names and both redirections
        // land in the scratch directory. Input comes from /dev/null, so a read would meet end of
        // file instead of waiting on the terminal.
        const std::string command = "cd '" + scratch.path() + "' && '" + kStainsim + "' " + arguments +
                                    " > stainsim.out 2> stainsim.err < /dev/null";
        const int status = std::system(command.c_str());
        CommandResult result;
        // std::system returns a wait status, not the exit code: an exit with 2 has to be unpacked
        // by WEXITSTATUS. An abnormal end gives -1, which can't be mistaken for an exit code, as
        // those run from 0 to 255.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = testsupport::readFile(scratch.pathOf("stainsim.out"));
        result.err = testsupport::readFile(scratch.pathOf("stainsim.err"));
        return result;
    }
    testsupport::ScratchDirectory scratch;
};

TEST_F(StainsimCommand, WritesTheStainFileAndItsTruthBesideIt)
{
    const CommandResult result = run("--pattern two-walls --drops 7 --seed 3 --source 1,1.2,1 walls.nfix");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Comparing the whole output also checks that nothing else is printed.
    EXPECT_EQ(result.out, "walls.nfix: 7 stains from the source (1, 1.2, 1)\n");
    // The truth's name is the full output name with .truth.json added; the .nfix extension stays
    // in it.
    const nlohmann::json truth = nlohmann::json::parse(testsupport::readFile(scratch.pathOf("walls.nfix.truth.json")));
    EXPECT_EQ(truth["source"], nlohmann::json::array({1.0, 1.2, 1.0}));
    EXPECT_EQ(truth["drops"], 7);
    EXPECT_EQ(truth["seed"], 3);
    EXPECT_EQ(truth["surfaces"].size(), 2u);
    EXPECT_FALSE(testsupport::readFile(scratch.pathOf("walls.nfix")).empty());
}

TEST_F(StainsimCommand, OptionsReachTheSimulation)
{
    // The truth file serves as the witness: an option that is parsed but not passed on would not
    // come back under its key. For example, --speed 3,4 must return as the array 3.0, 4.0.
    const CommandResult result = run("--drops 3 --fixed-diameter 0.001 --no-air-resistance --angle-noise 2 "
                                     "--width-noise 4 --speed 3,4 --max-path 1.5 drops.nfi");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json truth = nlohmann::json::parse(testsupport::readFile(scratch.pathOf("drops.nfi.truth.json")));
    EXPECT_EQ(truth["fixedDiameter"], 0.001);
    EXPECT_EQ(truth["airResistance"], false);
    EXPECT_EQ(truth["angleNoiseDegrees"], 2.0);
    EXPECT_EQ(truth["widthNoisePercent"], 4.0);
    EXPECT_EQ(truth["speedRange"], nlohmann::json::array({3.0, 4.0}));
    EXPECT_EQ(truth["maxPathLength"], 1.5);
    // A recorded setting does not prove that it was used, so the stains themselves must carry the
    // fixed diameter too.
    for (const nlohmann::json& stain : truth["stains"]) EXPECT_EQ(stain["diameter"], 0.001);
}

TEST_F(StainsimCommand, NoTruthWritesTheStainFileAlone)
{
    ASSERT_EQ(run("--drops 2 --no-truth --lead 0.3 lines.gorixdxf").exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(scratch.pathOf("lines.gorixdxf")));
    EXPECT_FALSE(std::filesystem::exists(scratch.pathOf("lines.gorixdxf.truth.json")));
}

TEST_F(StainsimCommand, FurtherBlowsAddTheirStainsAndTheTruthListsTheBlows)
{
    // --blow takes x, y, z and a number of drops. The first blow comes from --source and --drops,
    // so the total is 6 + 4 + 5 = 15 stains from 3 sources.
    const CommandResult result = run("--drops 6 --source 1,0,1.2 --blow 1.1,0.8,1.3,4 --blow 1,-0.8,1,5 blows.nfix");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("blows.nfix: 15 stains from 3 sources"), std::string::npos) << result.out;
    const nlohmann::json truth = nlohmann::json::parse(testsupport::readFile(scratch.pathOf("blows.nfix.truth.json")));
    // The top-level source stays that of the first blow, which is also entry 0 of the blows; the
    // first --blow is therefore entry 1.
    EXPECT_EQ(truth["source"], nlohmann::json::array({1.0, 0.0, 1.2}));
    ASSERT_EQ(truth["blows"].size(), 3u);
    EXPECT_EQ(truth["blows"][1]["source"], nlohmann::json::array({1.1, 0.8, 1.3}));
    const std::vector<size_t> counts = {6, 4, 5};
    size_t first = 0;
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(truth["blows"][k]["stains"].size(), counts[k]);
        // The flat stain list runs in blow order: stains 0 to 5 belong to blow 0, 6 to 9 to blow 1
        // and 10 to 14 to blow 2. `first` is the running start of each range.
        for (size_t i = first; i < first + counts[k]; ++i) EXPECT_EQ(truth["stains"][i]["blow"], k);
        first += counts[k];
    }
}

TEST_F(StainsimCommand, ExamplesAreWrittenIntoTheGivenDirectory)
{
    std::filesystem::create_directory(scratch.pathOf("examples"));
    const CommandResult result = run("--examples examples");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(scratch.pathOf("examples/one-wall.nfix")));
    EXPECT_TRUE(std::filesystem::exists(scratch.pathOf("examples/one-wall.nfix.truth.json")));
    EXPECT_NE(result.out.find("examples/two-walls.gorixdxf: "), std::string::npos) << result.out;
}

TEST_F(StainsimCommand, ExamplesDirectoryIsMadeWhenMissing)
{
    // Neither `new` nor `new/examples` exists yet, so both levels have to be made.
    const CommandResult result = run("--examples new/examples");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(scratch.pathOf("new/examples/two-walls.nfix")));
}

TEST_F(StainsimCommand, NoDropReachingASurfaceExitsWithOneAndWritesNothing)
{
    // A flight of at most 1 cm from a source a metre from the wall.
    const CommandResult result = run("--drops 5 --max-path 0.01 short.nfix");
    // Exit code 1 stands for a well-formed command that could not do its work; the usage errors
    // below exit with 2.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "stainsim: short.nfix: none of the 5 drops reached a surface; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.pathOf("short.nfix")));
    EXPECT_FALSE(std::filesystem::exists(scratch.pathOf("short.nfix.truth.json")));
}

TEST_F(StainsimCommand, FewerStainsThanDropsAreWarnedOf)
{
    // The wall is 1 m from the source: a flight of at most 1.01 m reaches it
    // only when launched nearly straight at it.
    const CommandResult result = run("--drops 40 --max-path 1.01 some.nfix");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json truth = nlohmann::json::parse(testsupport::readFile(scratch.pathOf("some.nfix.truth.json")));
    const int stains = static_cast<int>(truth["stains"].size());
    // These two checks guard the test's own premise. No stains at all would be the failure tested
    // above, and all 40 would leave no shortfall to warn of.
    ASSERT_GT(stains, 0);
    ASSERT_LT(stains, 40) << "every drop arrived: choose a shorter --max-path";
    // The expected count is read from the truth, so the test holds for any number of arrivals from
    // 1 to 39.
    EXPECT_EQ(result.err, "stainsim: some.nfix: only " + std::to_string(stains) + " of 40 drops reached a surface\n");
}

TEST_F(StainsimCommand, AFileThatCannotBeWrittenExitsWithOne)
{
    const CommandResult result = run("no-such-directory/p.nfix");
    EXPECT_EQ(result.exitCode, 1);
    // Unlike the directory given to --examples, a missing directory in an output file's name is
    // not made.
    EXPECT_EQ(result.err, "stainsim: cannot write no-such-directory/p.nfix\n");
    // A plain file stands where the directory would be made.
    const CommandResult examples = run("--examples stainsim.out/examples");
    EXPECT_EQ(examples.exitCode, 1);
    // rfind with position 0 matches only at the very start, so the reason after the colon is left
    // open.
    EXPECT_EQ(examples.err.rfind("stainsim: cannot create stainsim.out/examples: ", 0), 0u) << examples.err;
}

TEST_F(StainsimCommand, UsageErrorsExitWithTwoAndNameTheProblem)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    // Values that do not parse and values that parse but make no sense get different messages:
    // --drops -1 is not a value, while --drops 0 is read and then refused. The fourth number of
    // --blow must be a whole number of at least 1, so both 0 and 2.5 fail.
    const Case cases[] = {
        {"", "no output file given"},
        {"a.nfix b.nfix", "more than one output file given"},
        {"p.txt", "the output file must end in .nfix, .nfi or .gorixdxf: 'p.txt'"},
        {"p.dxf", "the plug-in opens DXF stain files that end in .gorixdxf, not .dxf: name it 'p.gorixdxf'"},
        {"--drops 0 p.nfix", "--drops 0 makes no pattern: give 1 or more drops"},
        {"--bogus p.nfix", "unknown option --bogus"},
        {"--pattern ceiling p.nfix", "unknown pattern 'ceiling' (one-wall, two-walls, wall-and-floor)"},
        {"--drops -1 p.nfix", "'-1' is not a value for --drops"},
        {"--drops many p.nfix", "'many' is not a value for --drops"},
        {"--source 1,2 p.nfix", "'1,2' is not a value for --source"},
        {"--blow 1,2,3 p.nfix", "'1,2,3' is not a value for --blow"},
        {"--blow 1,2,3,0 p.nfix", "'1,2,3,0' is not a value for --blow"},
        {"--blow 1,2,3,2.5 p.nfix", "'1,2,3,2.5' is not a value for --blow"},
        {"--source 1,2,nan p.nfix", "'1,2,nan' is not a value for --source"},
        {"--speed 5,2 p.nfix", "--speed needs 0 < MIN <= MAX"},
        {"--diameter 0,0.001 p.nfix", "--diameter needs 0 < MIN <= MAX"},
        {"--fixed-diameter 0 p.nfix", "--fixed-diameter must be above 0"},
        {"--angle-noise -1 p.nfix", "noise must not be negative"},
        {"--max-path 0 p.nfix", "--max-path must be above 0"},
        {"--lead 0 p.gorixdxf", "'0' is not a value for --lead"},
        {"p.nfix --seed", "--seed needs a value"},
        {"--examples dir p.nfix", "--examples takes no output file"},
    };
    for (const Case& c : cases) {
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_EQ(result.err, std::string("stainsim: ") + c.message + " (see --help)\n") << c.arguments;
        // All rows share one scratch directory, so a p.nfix written by one row would fail the
        // later rows as well.
        EXPECT_FALSE(std::filesystem::exists(scratch.pathOf("p.nfix"))) << c.arguments;
    }
}

TEST_F(StainsimCommand, HelpNamesEveryOption)
{
    const CommandResult result = run("--help");
    ASSERT_EQ(result.exitCode, 0);
    // Only the presence of each name is checked, so the wording and layout of the help can change
    // freely.
    for (const char* option : {"--pattern", "--drops", "--seed", "--source", "--speed", "--diameter",
                               "--fixed-diameter", "--no-air-resistance", "--angle-noise", "--width-noise",
                               "--max-path", "--lead", "--no-truth", "--examples"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

} // namespace
