// The main job, scripts/run-examples.sh, on the bundled examples: a row per
// example with an estimate near its true source, the results file of all of
// them, and a picture of each where this machine can render offscreen.
#include "sim/BundledExamples.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

const std::string kRoot = std::string(GORIX_EXAMPLES) + "/..";
const std::string kBuild = std::string(GORIX_BIN_DIR) + "/..";
constexpr double kFarFromSource = 0.5; // m; the examples' estimates lie within a third of this

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The table row of an example: its name, then the stain count, the source,
// the estimate, the distance between them, the deviation and the pair count,
// then the fitted origin, its distance from the source and "yes" or "no" for
// the source inside its 90 % region.
std::vector<std::string> rowOf(const std::vector<std::string>& lines, const std::string& example)
{
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        if (!row.empty() && row[0] == example) return row;
    }
    return {};
}

class RunExamples : public ::testing::Test {
protected:
    testsupport::ScratchDirectory scratch;
};

TEST_F(RunExamples, ShowsEveryEstimateBesideItsSourceAndWritesTheResultsFile)
{
    const std::string out = scratch.pathOf("out");
    const std::string command = "'" + kRoot + "/scripts/run-examples.sh' '" + kBuild + "' '" + out + "' > '" +
                                scratch.pathOf("job.out") + "' 2> '" + scratch.pathOf("job.err") + "' < /dev/null";
    const int status = std::system(command.c_str());
    const std::vector<std::string> printed = linesOf(testsupport::readFile(scratch.pathOf("job.out")));
    const std::string complaints = testsupport::readFile(scratch.pathOf("job.err"));

    for (const stainsim::BundledExample& example : stainsim::bundledExamples()) {
        const std::vector<std::string> row = rowOf(printed, example.fileName);
        ASSERT_EQ(row.size(), 16u) << example.fileName << " has no estimate and fit row:\n" << complaints;
        EXPECT_EQ(std::stoi(row[1]), example.pattern.dropCount) << example.fileName;
        EXPECT_EQ(std::stod(row[2]), example.pattern.source.x()) << example.fileName;
        EXPECT_LT(std::stod(row[8]), kFarFromSource) << example.fileName;
        EXPECT_GT(std::stoi(row[10]), 0) << example.fileName;
        EXPECT_LT(std::stod(row[14]), kFarFromSource) << example.fileName << ": the fit's distance from the source";
        EXPECT_TRUE(row[15] == "yes" || row[15] == "no") << example.fileName << ": " << row[15];
    }

    const std::vector<std::string> results = linesOf(testsupport::readFile(out + "/res19.csv"));
    ASSERT_EQ(results.size(), 3 + 2 * stainsim::bundledExamples().size());
    EXPECT_EQ(results[0], "Origin positions and origin velocity");

    // Without an offscreen display the pictures are missing; that, and only
    // that, may fail the job.
    for (const std::string& complaint : linesOf(complaints))
        EXPECT_NE(complaint.find("no picture written"), std::string::npos) << complaint;
    const bool everyPicture = complaints.empty();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, everyPicture ? 0 : 1);
    if (!everyPicture) return;
    for (const stainsim::BundledExample& example : stainsim::bundledExamples())
        EXPECT_GT(std::filesystem::file_size(out + "/" + example.fileName + ".png"), 0u) << example.fileName;
}

} // namespace
