// The headless host's exit status when two causes of a non-zero status meet,
// for every pair of the causes its usage text names: a usage error's 2 wins
// over an unreadable stain file's 1, a usage error on the command line is
// found before the plug-in is loaded, and a plug-in that cannot be loaded
// ends the run before anything else is tried.
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// When a cause is met: on reading the command line, on loading the plug-in,
// or during the run (whose end outputs are written all the same, unless the
// cause is an action that cannot be carried out).
enum class Stage { CommandLine, Plugin, Run };

struct Cause {
    const char* name;
    std::vector<std::string> arguments; // after a readable stain file
    int status;                         // the status it gives alone
    Stage stage;
    bool runCompletes;                  // the label lines are printed all the same
};

const Cause kCauses[] = {
    {"UnreadableStainFile", {"missing.nfix"}, 1, Stage::Run, true},
    {"NoPlugin", {"--plugin", "no-such-plugin.so"}, 1, Stage::Plugin, false},
    {"UnknownOption", {"--no-such-option"}, 2, Stage::CommandLine, false},
    {"UnknownControl", {"--set", "noSuchControl=1"}, 2, Stage::Run, false},
    {"UnreadableTruth", {"--truth", "missing.truth.json"}, 2, Stage::Run, true},
    {"UnwritableScene", {"--scene", "no-such-directory/scene.gltf"}, 2, Stage::Run, true},
    {"UnwritableSnapshot", {"--snapshot", "no-such-directory/shot.png"}, 2, Stage::Run, true},
    {"UnwritableReport", {"--report", "no-such-directory/report.html"}, 2, Stage::Run, true},
};

struct CausePair {
    const Cause* first;
    const Cause* second; // the same as first: the cause alone
};

std::vector<CausePair> everyCauseAndPair()
{
    std::vector<CausePair> pairs;
    const size_t count = sizeof kCauses / sizeof kCauses[0];
    for (size_t a = 0; a < count; ++a)
        for (size_t b = a; b < count; ++b) pairs.push_back({&kCauses[a], &kCauses[b]});
    return pairs;
}

// The status the usage text gives the pair.
int expectedStatus(const Cause& a, const Cause& b)
{
    if (a.stage == Stage::CommandLine || b.stage == Stage::CommandLine) return 2;
    if (a.stage == Stage::Plugin) return a.status;
    if (b.stage == Stage::Plugin) return b.status;
    return std::max(a.status, b.status);
}

std::string pairName(const ::testing::TestParamInfo<CausePair>& info)
{
    if (info.param.first == info.param.second) return std::string(info.param.first->name) + "Alone";
    return std::string(info.param.first->name) + "And" + info.param.second->name;
}

class ExitStatusPrecedence : public ::testing::TestWithParam<CausePair> {
protected:
    testsupport::ScratchDirectory scratch;
};

TEST_P(ExitStatusPrecedence, TheUsageTextsStatusWins)
{
    const Cause& a = *GetParam().first;
    const Cause& b = *GetParam().second;
    std::vector<std::string> arguments = {std::string(GORIX_EXAMPLES) + "/one-wall.nfi"};
    arguments.insert(arguments.end(), a.arguments.begin(), a.arguments.end());
    if (&a != &b) arguments.insert(arguments.end(), b.arguments.begin(), b.arguments.end());

    const testsupport::HeadlessResult run = testsupport::runHeadless(arguments, scratch.path());
    EXPECT_EQ(run.exitCode, expectedStatus(a, b)) << run.err.substr(0, 2000);
    if (a.runCompletes && b.runCompletes) {
        EXPECT_NE(run.out.find("one-wall.nfi: Origin: "), std::string::npos) << "the run did not complete: " << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, ExitStatusPrecedence, ::testing::ValuesIn(everyCauseAndPair()), pairName);

} // namespace
