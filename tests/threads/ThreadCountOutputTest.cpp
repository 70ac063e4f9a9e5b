// Every output of velmora-headless — the JSON state, the diagnostics, the
// results file and the exported scene with every trajectory — is the same
// byte for byte whatever the number of worker threads.
#include "tests/support/HeadlessRun.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::runHeadless;

// What one run leaves behind.
struct RunOutputs {
    // Starts at a value that the test's check for 0 rejects, so a record that was never filled in
    // cannot pass for a successful run.
    int exitCode = -1;
    std::string json;
    std::string diagnostics;
    std::map<std::string, std::string> files; // every file the run wrote: the results file, the scene
};

// `text` with every occurrence of `directory` replaced by "RUN".
std::string withoutDirectory(std::string text, const std::string& directory)
{
    // Each search resumes where the last replacement began, so several paths in one message are
    // all replaced: ".../threads-2/scene.osgt" becomes "RUN/scene.osgt". `directory` must not be
    // empty, because an empty string is found at every position and the loop would never end.
    for (size_t at = text.find(directory); at != std::string::npos; at = text.find(directory, at))
        text.replace(at, directory.size(), "RUN");
    return text;
}

// Runs the headless host on `arguments` with `threads` worker threads in a
// directory of its own, ending with the results file, the scene and --json.
RunOutputs runWithThreads(const std::vector<std::string>& arguments, int threads, const std::string& directory)
{
    // The thread count in the name keeps the runs of one test apart. Two runs in one directory
    // would mix their files, and the file count of the second would prove nothing.
    const std::string runDirectory = directory + "/threads-" + std::to_string(threads);
    std::filesystem::create_directories(runDirectory);
    std::vector<std::string> all = {"--threads", std::to_string(threads)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Appended last, so the results are asked for after every event of the session. The scene has
    // a relative name, which keeps this part of the command line the same for every run.
    for (const char* tail : {"--press", "wrteResults", "--json", "--scene", "scene.osgt"}) all.push_back(tail);
    const testsupport::HeadlessResult run = runHeadless(all, runDirectory, 600);
    RunOutputs outputs;
    outputs.exitCode = run.exitCode;
    outputs.json = run.out;
    // The host names the files it wrote by their paths, which differ by run.
    outputs.diagnostics = withoutDirectory(run.err, runDirectory);
    // The iterator's order is unspecified, but the map sorts by name. Keys are bare file names
    // without the run's directory, so a file of one run can be looked up among those of another.
    for (const auto& entry : std::filesystem::directory_iterator(runDirectory))
        outputs.files[entry.path().filename().string()] = readFile(entry.path().string());
    return outputs;
}

// A stain file of a simulated pattern in `directory`; its path.
std::string writePattern(const std::string& directory, const std::string& name, const stainsim::PatternSettings& pattern)
{
    const std::string path = directory + "/" + name;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. A
    // failed write is recorded and the path still goes back to the caller.
    EXPECT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(pattern))) << path;
    return path;
}

// Works on its own copy, so the pattern's other settings stay as the caller chose them.
stainsim::PatternSettings noisy(stainsim::PatternSettings pattern)
{
    pattern.angleNoiseDegrees = 2.0;
    pattern.widthNoisePercent = 5.0;
    return pattern;
}

// One session: the files it opens (written by `files` into the scratch
// directory) and the events after them.
struct Session {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Called once per test, before the first run, so that every thread count opens the very same
    // files.
    std::vector<std::string> (*files)(const std::string& directory);
    // Receives the paths that `files` returned, because a control on a file's panel is addressed
    // as the path, a colon and the control's name.
    std::vector<std::string> (*events)(const std::vector<std::string>& files);
};

// Takes the files where they lie and writes nothing, hence the unused scratch directory.
std::vector<std::string> bundledExamples(const std::string&)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(GORIX_EXAMPLES)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".nfix" || extension == ".nfi" || extension == ".gorixdxf")
            paths.push_back(entry.path().string());
    }
    // Directory order differs between machines; sorting fixes the order of the arguments and which
    // file `minErrorOnFirst` picks as the first.
    std::sort(paths.begin(), paths.end());
    return paths;
}
std::vector<std::string> noisyNfix(const std::string& d)
{
    return {writePattern(d, "two-walls.nfix", noisy(stainsim::twoWallPattern(30, 7)))};
}
std::vector<std::string> plainNfi(const std::string& d)
{
    return {writePattern(d, "one-wall.nfi", stainsim::oneWallPattern(25, 3))};
}
std::vector<std::string> wallAndFloorDxf(const std::string& d)
{
    return {writePattern(d, "wall-and-floor.gorixdxf", stainsim::wallAndFloorPattern(30, 5))};
}
// Enough drops for the fit to share its traces among the threads.
std::vector<std::string> largeNfix(const std::string& d)
{
    return {writePattern(d, "large.nfix", noisy(stainsim::oneWallPattern(220, 9)))};
}
// Sets one control twice, so the second change starts from the state that the first one left.
std::vector<std::string> lengthTwice(const std::vector<std::string>& files)
{
    return {"--set", files.front() + ":length=1.8", "--set", files.front() + ":length=2"};
}
// The three writers share one directory, which works because their file names differ.
std::vector<std::string> allThreeFormats(const std::string& d)
{
    std::vector<std::string> files = noisyNfix(d);
    for (const std::string& f : plainNfi(d)) files.push_back(f);
    for (const std::string& f : wallAndFloorDxf(d)) files.push_back(f);
    return files;
}

// Four settings for each file, then two that carry no file path: a session with one file gets six
// --set pairs, twelve strings in all.
std::vector<std::string> panelEvents(const std::vector<std::string>& files)
{
    std::vector<std::string> events;
    for (const std::string& file : files) {
        // The velocity slider of an NFIX panel carries kappa.
        const bool kappa = file.size() > 5 && file.compare(file.size() - 5, 5, ".nfix") == 0;
        events.insert(events.end(), {"--set", file + ":length=1.5", "--set", file + (kappa ? ":velocity=0.2" : ":velocity=7")});
        events.insert(events.end(), {"--set", file + ":originVelocity=9", "--set", file + ":viscosityEdit=0.004"});
    }
    events.insert(events.end(), {"--set", "angleEdit=12", "--set", "originVelocity=11"});
    return events;
}
// The switch goes off before any length changes, so each of those changes happens with it off.
std::vector<std::string> sidesAgainstEachOther(const std::vector<std::string>& files)
{
    std::vector<std::string> events = {"--set", "All to all=off"};
    for (const std::string& file : files) events.insert(events.end(), {"--set", file + ":length=2.5"});
    return events;
}
// Needs at least one file, since it calls front(); the test asserts this before it asks for the
// events.
std::vector<std::string> minErrorOnFirst(const std::vector<std::string>& files)
{
    return {"--press", files.front() + ":minError", "--set", files.front() + ":length=1.8"};
}
std::vector<std::string> minErrorSides(const std::vector<std::string>& files)
{
    std::vector<std::string> events = {"--set", "All to all=off", "--set", "Ignore upward=on"};
    for (const std::string& file : files) events.insert(events.end(), {"--press", file + ":minError"});
    return events;
}

// GoogleTest finds this overload through the namespace of Session. Without it, a failure would
// show the parameter as raw bytes, which here are mere pointers.
void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

// Each row pairs a source of files with a list of events and becomes a test of its own, which runs
// the host three times.
const Session kSessions[] = {
    {"ExamplesPanelEvents", bundledExamples, panelEvents},
    {"ExamplesMinError", bundledExamples, minErrorOnFirst},
    {"NfixAllToAll", noisyNfix, panelEvents},
    {"NfixSides", noisyNfix, sidesAgainstEachOther},
    {"NfixMinError", noisyNfix, minErrorOnFirst},
    {"NfiAllToAll", plainNfi, panelEvents},
    {"NfiSides", plainNfi, sidesAgainstEachOther},
    {"NfiMinError", plainNfi, minErrorOnFirst},
    {"DxfAllToAll", wallAndFloorDxf, panelEvents},
    {"DxfSides", wallAndFloorDxf, sidesAgainstEachOther},
    {"DxfMinError", wallAndFloorDxf, minErrorOnFirst},
    {"ThreeFormatsMinErrorSidesIgnoringUpward", allThreeFormats, minErrorSides},
    {"LargeNfixFitSharedAmongThreads", largeNfix, lengthTwice},
};

class ThreadCountOutputs : public ::testing::TestWithParam<Session> {};

// The run on one thread is the reference, and the runs on two and eight are compared with it. The
// reference is checked on its own first, since runs that all failed alike or wrote nothing would
// also be equal.
TEST_P(ThreadCountOutputs, AreTheSameByteForByteForOneTwoAndEightThreads)
{
    const Session& session = GetParam();
    const testsupport::ScratchDirectory scratch;
    const std::vector<std::string> files = session.files(scratch.path());
    ASSERT_FALSE(files.empty());
    std::vector<std::string> arguments = files;
    const std::vector<std::string> events = session.events(files);
    arguments.insert(arguments.end(), events.begin(), events.end());

    const RunOutputs single = runWithThreads(arguments, 1, scratch.path());
    ASSERT_EQ(single.exitCode, 0) << single.diagnostics;
    ASSERT_NE(single.json.find("\"label\""), std::string::npos) << single.json;
    // The stain files lie one level up in the scratch directory, so they are not counted here.
    ASSERT_EQ(single.files.size(), 2u) << "a results file and the scene";
    for (const auto& [name, content] : single.files) ASSERT_FALSE(content.empty()) << name;
    for (int threads : {2, 8}) {
        const RunOutputs threaded = runWithThreads(arguments, threads, scratch.path());
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(threaded.exitCode, 0) << threaded.diagnostics;
        EXPECT_EQ(threaded.json, single.json);
        EXPECT_EQ(threaded.diagnostics, single.diagnostics);
        for (const auto& [name, content] : single.files) {
            const auto written = threaded.files.find(name);
            // ASSERT, because the next check dereferences the iterator.
            ASSERT_NE(written, threaded.files.end()) << name;
            // Compares inside EXPECT_TRUE so that a failure prints the file's name and not two
            // whole scenes.
            EXPECT_TRUE(written->second == content) << name << " differs";
        }
        // The loop above looks only for the reference's names; this catches a file that only the
        // threaded run wrote.
        EXPECT_EQ(threaded.files.size(), single.files.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, ThreadCountOutputs, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

} // namespace
