// velmora-headless tells a user at a terminal what long work is doing and
// what it wrote: the origin-speed search's progress on a terminal only (a
// file or a pipe gets exactly the plug-in's own lines), and the paths of the
// results file and the scene.
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSearchCandidates = 361;

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class TalkativeHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stainsim::writeStainFile(scratch.pathOf("wall.nfi"),
                                             stainsim::simulatePattern(stainsim::oneWallPattern(6, 3))));
    }
    std::vector<std::string> searchRun() const { return {"wall.nfi", "--press", "wall.nfi:minError"}; }

    testsupport::ScratchDirectory scratch;
};

TEST_F(TalkativeHostTest, SearchShowsEveryCandidateOnATerminalAndEndsTheLine)
{
    const testsupport::HeadlessResult run = testsupport::runHeadlessOnTerminal(searchRun(), scratch.path());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(occurrences(run.err, "\rminError wall.nfi: candidate "), static_cast<size_t>(kSearchCandidates))
        << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find("candidate 1 of 361 (3.50 m/s), "), std::string::npos);
    // The last candidate ends the line: the plug-in's result starts a line of its own.
    const size_t last = run.err.find("candidate 361 of 361 (21.50 m/s), best so far ");
    ASSERT_NE(last, std::string::npos) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    const size_t lineEnd = run.err.find('\n', last);
    ASSERT_NE(lineEnd, std::string::npos);
    const size_t result = run.err.find("Origin: ", lineEnd);
    ASSERT_EQ(result, lineEnd + 1) << "the result line does not follow the progress line";

    // The best speed shown last is the one the search settles on.
    float shownBest = 0.0f;
    ASSERT_EQ(std::sscanf(run.err.c_str() + last, "candidate 361 of 361 (21.50 m/s), best so far %f", &shownBest), 1);
    const size_t minv = run.err.find("minv=", result);
    ASSERT_NE(minv, std::string::npos) << run.err.substr(result, 200);
    EXPECT_NEAR(shownBest, std::stof(run.err.substr(minv + 5)), 0.005f);
}

TEST_F(TalkativeHostTest, SearchOffATerminalPrintsOnlyThePluginsLines)
{
    const testsupport::HeadlessResult onTerminal = testsupport::runHeadlessOnTerminal(searchRun(), scratch.path());
    const testsupport::HeadlessResult toFile = testsupport::runHeadless(searchRun(), scratch.path());

    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.err.find("candidate"), std::string::npos) << toFile.err.substr(0, 2000);
    EXPECT_EQ(toFile.err.find('\r'), std::string::npos);
    EXPECT_EQ(toFile.out, onTerminal.out) << "the terminal changed what goes to standard output";
}

// The case report's writing, a phase of the host's own: on a terminal its
// line while it runs, cleared when it took less than a second; off a
// terminal nothing of it.
TEST_F(TalkativeHostTest, ReportShowsItsLineOnATerminalOnly)
{
    const std::vector<std::string> report = {"wall.nfi", "--report", "case.html"};
    const testsupport::HeadlessResult onTerminal = testsupport::runHeadlessOnTerminal(report, scratch.path());
    ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.err;
    const size_t line = onTerminal.err.find("\rreport case.html ...");
    ASSERT_NE(line, std::string::npos) << onTerminal.err;
    const bool cleared = onTerminal.err.find("\r\033[K", line + 1) != std::string::npos;
    const bool timed = onTerminal.err.find("\rreport case.html, ", line + 1) != std::string::npos;
    EXPECT_TRUE(cleared || timed) << "the line is neither cleared nor ended with its time";

    const testsupport::HeadlessResult toFile = testsupport::runHeadless(report, scratch.path());
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.err.find("report case.html ..."), std::string::npos) << toFile.err;
    EXPECT_EQ(toFile.err.find('\r'), std::string::npos);
    EXPECT_EQ(toFile.err.find("reading wall.nfi"), std::string::npos) << "a short read says nothing";
}

TEST_F(TalkativeHostTest, SaysWhereTheResultsFileAndTheSceneWent)
{
    const testsupport::HeadlessResult run = testsupport::runHeadless(
        {"wall.nfi", "--set", "originVelocity=12.7", "--press", "wrteResults", "--scene", "scene.osgt"},
        scratch.path());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("velmora-headless: wrote results file " + scratch.pathOf("res12.csv") + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("velmora-headless: wrote scene scene.osgt\n"), std::string::npos) << run.err;
    EXPECT_FALSE(testsupport::readFile(scratch.pathOf("res12.csv")).empty());
}

TEST_F(TalkativeHostTest, ResultsFileThatCannotBeOpenedIsNotAnnounced)
{
    // A folder where the results file would go keeps it from opening.
    ASSERT_TRUE(std::filesystem::create_directory(scratch.pathOf("res19.csv")));

    const testsupport::HeadlessResult run = testsupport::runHeadless({"wall.nfi", "--press", "wrteResults"}, scratch.path());

    EXPECT_NE(run.err.find("could not open results.csv in current directory"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("wrote results file"), std::string::npos) << run.err;
}

} // namespace
