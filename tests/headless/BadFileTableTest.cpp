// Hostile stain files opened through velmora-headless next to a good dataset.
// Every row runs the host twice: once loading the good file, then the bad one
// (with the row's own actions on it), and once more with a later change of the
// good file's length slider. Each run must end normally within its CPU-time
// limit and memory bound, the bad file must get its row's diagnostics and
// drops (a row without diagnostics: nothing at all on stderr for it), and the
// good dataset must read exactly as when it is loaded alone,
// before and after the event.
#include "tests/support/HeadlessRun.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::HeadlessResult;
using testsupport::runHeadless;

constexpr int kCpuSecondsPerRun = 60;           // RLIMIT_CPU of each headless run
constexpr long kPeakMemoryKilobytes = 1 << 20;   // 1 GiB resident, sanitizers included
constexpr const char* kLengthEvent = "length=1"; // m, the later event on the good file

const fs::path kRegressions = fs::path(GORIX_TEST_DATA) / "regressions";

// What a row's bad file is made of.
enum class Kind { Text, Missing, Directory, Regression };

// A diagnostic line the bad file must get on stderr: `text` with "{file}"
// standing for the bad file's path, found `count` times (0: at least once).
struct Diagnostic {
    std::string text;
    int count = 0;
};

struct BadFileRow {
    const char* name;
    const char* fileName; // in the scratch directory, or in tests/data/regressions
    Kind kind;
    std::string (*content)(); // Kind::Text only
    std::vector<std::string> actions; // after the load; "{file}" stands for the bad file's path
    std::vector<Diagnostic> diagnostics; // empty: the bad file adds nothing to stderr (see badFileErr)
    int drops;            // drops of the bad dataset after the actions
    const char* gets;     // what the input gets, in words
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// What the host wrote to stderr for the bad file, the second one loaded: the
// lines after its dataset's "Gorix::Gorix" up to the plug-in's farewell,
// without the origin reports ("Origin: ...") that its panel events print by
// design, nor the fit's reports ("Fit: ...") beside them.
std::string badFileErr(const std::string& err)
{
    const std::string created = "Gorix::Gorix\n";
    const size_t first = err.find(created);
    const size_t second = first == std::string::npos ? first : err.find(created, first + created.size());
    if (second == std::string::npos) return "(no second dataset in stderr)";
    const size_t end = err.rfind("GorixPlugin::~GorixPlugin\n");
    std::istringstream lines(err.substr(second + created.size(), end == std::string::npos ? end : end - second - created.size()));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Origin: ", 0) != 0 && line.rfind("Fit: ", 0) != 0) kept += line + "\n";
    return kept;
}

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of a stain file that the simulator writes for `stains`, in the
// format that `name` ends in.
std::string simulatedFile(const std::string& name, const std::vector<stainsim::Stain>& stains)
{
    const fs::path path = fs::temp_directory_path() / ("bad-file-table-" + std::to_string(getpid()) + "-" + name);
    EXPECT_TRUE(stainsim::writeStainFile(path.string(), stains)) << path;
    const std::string text = slurp(path);
    fs::remove(path);
    return text;
}

std::vector<stainsim::Stain> oneWall(int drops) { return stainsim::simulatePattern(stainsim::oneWallPattern(drops, 7)); }
// Two walls, the wall-A stains first: the file has one run of polylines per
// wall, each after its own TEXT label.
std::vector<stainsim::Stain> twoWalls(int drops)
{
    std::vector<stainsim::Stain> stains = stainsim::simulatePattern(stainsim::twoWallPattern(drops, 7));
    std::stable_sort(stains.begin(), stains.end(),
                     [](const stainsim::Stain& a, const stainsim::Stain& b) { return a.surface < b.surface; });
    return stains;
}

int stainsOnSurface(const std::vector<stainsim::Stain>& stains, int surface)
{
    return static_cast<int>(std::count_if(stains.begin(), stains.end(),
                                          [surface](const stainsim::Stain& stain) { return stain.surface == surface; }));
}

// The text up to the `occurrence`-th (1-based) appearance of `marker`, with
// the marker itself kept when `keepMarker` is set, followed by `extra`.
std::string cutAt(const std::string& text, const std::string& marker, int occurrence, bool keepMarker,
                  const std::string& extra = "")
{
    size_t at = std::string::npos;
    for (int k = 0; k < occurrence; ++k) at = text.find(marker, at == std::string::npos ? 0 : at + 1);
    EXPECT_NE(at, std::string::npos) << "no " << occurrence << ". " << marker;
    return text.substr(0, keepMarker ? at + marker.size() : at) + extra;
}

// --- row contents ------------------------------------------------------------

std::string emptyFile() { return ""; }
std::string onlyLineBreaks() { return "\n\n\n\n\n"; }

std::string binaryBytes()
{
    std::mt19937 random(12345);
    std::string bytes(4096, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// Line 1: a stain with a NUL inside its numbers; line 2: NUL bytes only; line 3: a stain.
std::string nulBytes() { return std::string("5 30 0 0\0 0 0.2 1.2\n\0\0\0\n5 30 0 0 0 0.2 1.2\n", 41); }

// A stain, a line of 100,000 'x', a stain.
std::string longTextLineNfi() { return "5 30 0 0 0 0.2 1.2\n" + std::string(100000, 'x') + "\n5 30 90 0 0 -0.2 1.2\n"; }

// A stain, then a number of 100,000 digits.
std::string longNumberLineNfix()
{
    return "0.02 3 40 10 0 0 0.4 1\n" + std::string(100000, '7') + "\n";
}

// A DXF comment (group 999) of 100,000 characters between the polylines.
std::string longLineDxf()
{
    const std::string file = simulatedFile("long.gorixdxf", oneWall(3));
    const size_t second = file.find("  0\nPOLYLINE", file.find("  0\nPOLYLINE") + 1);
    return file.substr(0, second) + "999\n" + std::string(100000, 'c') + "\n" + file.substr(second);
}

std::vector<stainsim::Stain> withWidth(double widthMillimetres)
{
    std::vector<stainsim::Stain> stains = oneWall(6);
    for (stainsim::Stain& stain : stains) stain.widthMillimetres = widthMillimetres;
    return stains;
}
std::vector<stainsim::Stain> withVolume(double volumeValue)
{
    std::vector<stainsim::Stain> stains = oneWall(6);
    for (stainsim::Stain& stain : stains) stain.volumeValue = volumeValue;
    return stains;
}
std::string zeroWidths() { return simulatedFile("w.nfix", withWidth(0.0)); }
std::string negativeWidths() { return simulatedFile("w.nfix", withWidth(-2.5)); }
std::string zeroVolumes() { return simulatedFile("v.nfix", withVolume(0.0)); }
std::string negativeVolumes() { return simulatedFile("v.nfix", withVolume(-0.02)); }
std::string goodNfix() { return simulatedFile("g.nfix", oneWall(6)); }

// Stain lines at `speed` (m/s) on the wall x = 0.
std::string stainsAtSpeed(const char* speed, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += std::string(speed) + " " + std::to_string(10 + k % 60) + " " + std::to_string(k * 7 % 90) +
                " 0 0 " + std::to_string(0.01 * k) + " 1\n";
    return text;
}
std::string hugeSpeeds() { return stainsAtSpeed("1e5", 20); }
std::string overflowingSpeeds() { return stainsAtSpeed("1e30", 50); }

std::vector<stainsim::Stain> withFarStain(bool allOfThem)
{
    std::vector<stainsim::Stain> stains = oneWall(6);
    for (size_t k = 0; k < stains.size(); ++k)
        if (allOfThem || k == 0) stains[k].position.y() += 1.0e6;
    return stains;
}
std::string farStainNfi() { return simulatedFile("far.nfi", withFarStain(false)); }
std::string farStainNfix() { return simulatedFile("far.nfix", withFarStain(false)); }
std::string farPatternDxf() { return simulatedFile("far.gorixdxf", withFarStain(true)); }

// Two walls: the TEXT label "A" before the wall-A polylines, "B" before the wall-B ones.
std::string twoWallDxf() { return simulatedFile("cut.gorixdxf", twoWalls(6)); }
std::string cutAfterText() { return cutAt(twoWallDxf(), "TEXT\n", 2, true); }
std::string cutInsideText() { return cutAt(twoWallDxf(), "TEXT\n", 2, true, "  8\n"); }
std::string cutAfterPolyline() { return cutAt(twoWallDxf(), "POLYLINE\n", 3, true); }
std::string cutInsideVertex() { return cutAt(twoWallDxf(), "VERTEX\n", 6, true, "  8\nA\n 10\n"); }
std::string cutBeforeSeqend() { return cutAt(twoWallDxf(), "  0\nSEQEND", 3, false); }

// The first polyline gets 100,000 vertices: its second vertex repeated.
std::string hugePolylineDxf()
{
    const std::string file = simulatedFile("huge.gorixdxf", oneWall(2));
    const size_t firstVertex = file.find("  0\nVERTEX");
    const size_t secondVertex = file.find("  0\nVERTEX", firstVertex + 1);
    const size_t end = file.find("  0\nSEQEND", secondVertex);
    std::string vertices;
    const std::string vertex = file.substr(secondVertex, end - secondVertex);
    for (int k = 1; k < 100000; ++k) vertices += vertex;
    return file.substr(0, secondVertex) + vertices + file.substr(end);
}

// "USELINES " and 4,990 'B' and an 'A': only the first 999 characters are the
// line, so the selection is all 'B'.
std::string longUselinesDxf() { return "USELINES " + std::string(4990, 'B') + "A\n" + twoWallDxf(); }

// --- the table -----------------------------------------------------------------

std::string skippedNfi(int line) { return "{file}:" + std::to_string(line) + ": stain line skipped: expected 7 numbers"; }
std::string skippedNfix(int line) { return "{file}:" + std::to_string(line) + ": stain line skipped: expected 8 numbers"; }
std::string notFinite(int line) { return "{file}:" + std::to_string(line) + ": stain line skipped: numbers must be finite"; }

// The six stain lines (2 to 7) of a simulated one-wall NFIX file, each named once.
std::vector<Diagnostic> eachStainLine(const std::string& text)
{
    std::vector<Diagnostic> diagnostics;
    for (int line = 2; line <= 7; ++line) diagnostics.push_back({"{file}:" + std::to_string(line) + ": " + text, 1});
    diagnostics.push_back({text, 6});
    return diagnostics;
}
std::string noStainLine() { return "{file}: no stain read: no line of the file is a stain line"; }
std::vector<Diagnostic> notPositive()
{
    std::vector<Diagnostic> lines = eachStainLine("stain line skipped: width and volume must be positive");
    lines.push_back({noStainLine(), 1});
    return lines;
}
std::vector<Diagnostic> unsolved() { return eachStainLine("Could not solve the velocity equation"); }

const std::vector<BadFileRow>& badFileRows()
{
    static const std::vector<BadFileRow> rows = {
        {"MissingFile", "missing.nfix", Kind::Missing, nullptr, {},
         {{"{file}: cannot open: No such file or directory", 1}}, 0,
         "an empty dataset and one line naming the file"},
        {"Directory", "folder.nfi", Kind::Directory, nullptr, {},
         {{"{file}: cannot open: Is a directory", 1}}, 0,
         "an empty dataset and one line naming the directory"},
        {"EmptyFile", "empty.nfix", Kind::Text, emptyFile, {}, {{"{file}: no stain read: the file is empty", 1}}, 0,
         "an empty dataset and one line saying that no stain was read"},
        {"OnlyLineBreaks", "breaks.nfi", Kind::Text, onlyLineBreaks, {},
         {{skippedNfi(1), 1}, {skippedNfi(5), 1}, {"stain line skipped", 5}, {noStainLine(), 1}}, 0,
         "no stain; every empty line skipped with its line number, and the file said to give none"},
        {"BinaryBytes", "binary.nfix", Kind::Text, binaryBytes, {},
         {{skippedNfix(1), 0}, {"{file}: no stain read: the file holds bytes that no text has", 1}}, 0,
         "no stain; the lines that are not comments skipped with their line numbers, and the file "
         "said to hold bytes no text has"},
        {"NulBytes", "nul.nfi", Kind::Text, nulBytes, {},
         {{skippedNfi(1), 1}, {skippedNfi(2), 1}, {"stain line skipped", 2}}, 1,
         "a NUL ends the line's text: lines 1 and 2 skipped, the stain of line 3 kept"},
        {"LongTextLine", "long.nfi", Kind::Text, longTextLineNfi, {},
         {{skippedNfi(2), 101}, {"stain line skipped", 101},
          {"{file}:2: line longer than 999 characters: characters 1000-100000 are read as 100 lines of their own", 1}},
         2,
         "the 100,000 characters are read as 101 pieces of at most 999, each skipped as line 2; "
         "both stains kept"},
        {"LongNumberLine", "long.nfix", Kind::Text, longNumberLineNfix, {},
         {{skippedNfix(2), 101}, {"{file}:2: line longer than 999 characters", 1}}, 1,
         "a number of 100,000 digits is read in 101 pieces, each skipped as line 2; the stain kept"},
        {"LongDxfLine", "long.gorixdxf", Kind::Text, longLineDxf, {},
         {{"line longer than 999 characters: characters 1000-100000 are read as 100 lines of their own", 1}}, 3,
         "a 100,000-character comment between polylines is read past, with one note; all three stains kept"},
        {"NonFiniteNumbersNfi", "non-finite-numbers.nfi", Kind::Regression, nullptr, {},
         {{notFinite(2), 1}, {notFinite(3), 1}, {notFinite(4), 1}, {notFinite(5), 1}, {notFinite(6), 1}}, 3,
         "nan, inf, -inf and 1e39 (beyond float) lines skipped with their line numbers; "
         "the -0 line and the two good stains kept"},
        {"NonFiniteNumbersNfix", "non-finite-numbers.nfix", Kind::Regression, nullptr, {},
         {{notFinite(3), 1}, {notFinite(4), 1}, {notFinite(5), 1}, {notFinite(6), 1}}, 2,
         "nan volume, inf width, -inf angle and 1e39 position skipped with their line numbers; "
         "two good stains kept"},
        {"NonFiniteVertex", "non-finite-vertex.gorixdxf", Kind::Regression, nullptr, {},
         {{"polyline skipped: coordinates must be finite", 2}}, 1,
         "polylines with a nan or an inf coordinate skipped, each with the line of its SEQEND"},
        {"ZeroWidths", "zero-widths.nfix", Kind::Text, zeroWidths, {}, notPositive(), 0,
         "no drop can have made a stain without width: every stain line skipped with its line number"},
        {"NegativeWidths", "negative-widths.nfix", Kind::Text, negativeWidths, {}, notPositive(), 0,
         "every stain line skipped with its line number"},
        {"ZeroVolumes", "zero-volumes.nfix", Kind::Text, zeroVolumes, {}, notPositive(), 0,
         "no drop can have made a stain without volume: every stain line skipped with its line number"},
        {"NegativeVolumes", "negative-volumes.nfix", Kind::Text, negativeVolumes, {}, notPositive(), 0,
         "every stain line skipped with its line number"},
        {"ZeroViscosity", "viscosity-0.nfix", Kind::Text, goodNfix, {"--set", "{file}:viscosityEdit=0"},
         unsolved(), 6, "the panel takes it; the speeds re-solved with it fail, each message naming its stain"},
        {"NegativeViscosity", "viscosity-neg.nfix", Kind::Text, goodNfix, {"--set", "{file}:viscosityEdit=-0.005"},
         unsolved(), 6, "the panel takes it; the speeds re-solved with it fail, each message naming its stain"},
        {"ZeroSurfaceTension", "tension-0.nfix", Kind::Text, goodNfix, {"--set", "{file}:surfaceTensionEdit=0"},
         unsolved(), 6, "the panel takes it; the speeds re-solved with it fail, each message naming its stain"},
        {"NegativeSurfaceTension", "tension-neg.nfix", Kind::Text, goodNfix,
         {"--set", "{file}:surfaceTensionEdit=-0.06"}, unsolved(), 6,
         "the panel takes it; the speeds re-solved with it fail, each message naming its stain"},
        {"FarStainNfi", "far.nfi", Kind::Text, farStainNfi, {}, {}, 6,
         "a stain 1e6 m away is kept and traced like the others"},
        {"FarStainNfix", "far.nfix", Kind::Text, farStainNfix, {}, {}, 6,
         "a stain 1e6 m away is kept and traced like the others"},
        {"FarPatternDxfMinError", "far.gorixdxf", Kind::Text, farPatternDxf, {"--press", "{file}:minError"},
         {}, 6, "a pattern 1e6 m away: the origin-speed search runs all its candidates and ends"},
        {"HugeSpeeds", "fast.nfi", Kind::Text, hugeSpeeds, {}, {}, 20,
         "kept: far above the break-up speed every capped step is tiny, so each trajectory ends at "
         "the 100,000-point cap (about 4.4 MB a stain)"},
        {"OverflowingSpeeds", "faster.nfi", Kind::Text, overflowingSpeeds, {}, {}, 50,
         "kept: the square of 1e30 m/s overflows, so each stain shows its point only"},
        {"CutAfterText", "cut-text.gorixdxf", Kind::Text, cutAfterText, {}, {}, -1,
         "the file ends right after the second TEXT keyword: the wall-A stains before it kept"},
        {"CutInsideText", "cut-text-inside.gorixdxf", Kind::Text, cutInsideText, {}, {}, -1,
         "the file ends inside the second TEXT label: the wall-A stains before it kept"},
        {"CutAfterPolyline", "cut-polyline.gorixdxf", Kind::Text, cutAfterPolyline, {}, {}, 2,
         "the file ends right after the third POLYLINE keyword: two stains, the open polyline makes none"},
        {"CutInsideVertex", "cut-vertex.gorixdxf", Kind::Text, cutInsideVertex, {}, {}, 2,
         "the file ends inside the third polyline's second VERTEX: two stains"},
        {"CutBeforeSeqend", "cut-seqend.gorixdxf", Kind::Text, cutBeforeSeqend, {}, {}, 2,
         "the third polyline has both vertices but no SEQEND: two stains"},
        {"HugePolyline", "huge.gorixdxf", Kind::Text, hugePolylineDxf, {},
         {{"too many Vertices", 99998}}, 2,
         "a polyline of 100,000 vertices: its first two make the stain, one message per extra vertex"},
        {"LongUselines", "uselines.gorixdxf", Kind::Text, longUselinesDxf, {},
         {{"{file}:1: line longer than 999 characters: characters 1000-5000 are read as 5 lines of their own", 1}}, -2,
         "a USELINES line of 5,000 characters: its first 999 are the line, selecting B only; "
         "the A beyond them selects nothing, so only the wall-B stains are kept"},
    };
    return rows;
}

// Drop counts that depend on the simulated pattern: -1 the wall-A stains of
// the two-wall file, -2 its wall-B stains.
int expectedDrops(const BadFileRow& row)
{
    if (row.drops == -1) return stainsOnSurface(twoWalls(6), 0);
    if (row.drops == -2) return stainsOnSurface(twoWalls(6), 1);
    return row.drops;
}

void PrintTo(const BadFileRow& row, std::ostream* out) { *out << row.name; }

class BadFileTableTest : public ::testing::TestWithParam<BadFileRow> {
protected:
    void SetUp() override
    {
        directory_ = fs::temp_directory_path() /
                     ("bad-file-table-" + std::string(GetParam().name) + "-" + std::to_string(getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        goodFile_ = (directory_ / "good.nfix").string();
        ASSERT_TRUE(stainsim::writeNfix(goodFile_, stainsim::simulatePattern(stainsim::oneWallPattern(12, 3))));
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Makes the row's bad file; its path as the host is given it.
    std::string makeBadFile(const BadFileRow& row) const
    {
        if (row.kind == Kind::Regression) return (kRegressions / row.fileName).string();
        const std::string path = (directory_ / row.fileName).string();
        if (row.kind == Kind::Directory) fs::create_directories(path);
        if (row.kind == Kind::Text) std::ofstream(path, std::ios::binary) << row.content();
        return path;
    }

    // Runs the host in the scratch directory and checks that the run ended on
    // its own, within its bounds, without a sanitizer report.
    nlohmann::json run(const std::vector<std::string>& arguments, HeadlessResult& result, int exitCode = 0) const
    {
        std::vector<std::string> withJson = arguments;
        withJson.push_back("--json");
        result = runHeadless(withJson, directory_.string(), kCpuSecondsPerRun);
        EXPECT_EQ(result.exitCode, exitCode) << "the host did not end as expected (128 + 24: CPU limit)\n"
                                      << result.err.substr(0, 4000);
        EXPECT_LT(result.peakMemoryKilobytes, kPeakMemoryKilobytes);
        EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err.substr(0, 4000);
        EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err.substr(0, 4000);
        const nlohmann::json state = nlohmann::json::parse(result.out, nullptr, false);
        EXPECT_FALSE(state.is_discarded()) << result.out.substr(0, 2000);
        return state;
    }

    // The origin label of the good file, loaded alone, with `arguments` after it.
    std::string goodLabelAlone(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> all = {goodFile_};
        all.insert(all.end(), arguments.begin(), arguments.end());
        HeadlessResult result;
        const nlohmann::json state = run(all, result);
        return state["datasets"][0]["label"].get<std::string>();
    }

    fs::path directory_;
    std::string goodFile_;
};

TEST_P(BadFileTableTest, GetsItsDiagnosticsAndLeavesTheGoodDatasetAnswering)
{
    const BadFileRow& row = GetParam();
    SCOPED_TRACE(row.gets);
    const std::string badFile = makeBadFile(row);
    std::vector<std::string> arguments = {goodFile_, badFile};
    for (const std::string& action : row.actions) arguments.push_back(replaceAll(action, "{file}", badFile));

    // A file that cannot be read or gives no stain makes the run end with
    // status 1, after all.
    const int exitCode = expectedDrops(row) == 0 ? 1 : 0;
    HeadlessResult loaded;
    const nlohmann::json state = run(arguments, loaded, exitCode);
    ASSERT_EQ(state["datasets"].size(), 2u) << "both files are datasets";
    const nlohmann::json& bad = state["datasets"][1];
    EXPECT_EQ(bad["file"], badFile);
    EXPECT_EQ(static_cast<int>(bad["drops"].size()), expectedDrops(row));
    if (row.diagnostics.empty()) {
        EXPECT_EQ(badFileErr(loaded.err), "") << loaded.err.substr(0, 2000);
    }
    for (const Diagnostic& diagnostic : row.diagnostics) {
        const std::string text = replaceAll(diagnostic.text, "{file}", badFile);
        const size_t found = occurrences(loaded.err, text);
        if (diagnostic.count == 0) {
            EXPECT_GE(found, 1u) << text << "\n" << loaded.err.substr(0, 2000);
        } else {
            EXPECT_EQ(found, static_cast<size_t>(diagnostic.count)) << text;
        }
    }

    const std::string labelAlone = goodLabelAlone({});
    EXPECT_EQ(state["datasets"][0]["label"], labelAlone) << "the bad file changed the good dataset";

    arguments.push_back("--set");
    arguments.push_back(goodFile_ + ":" + kLengthEvent);
    HeadlessResult answered;
    const nlohmann::json after = run(arguments, answered, exitCode);
    const std::string labelAloneAfterEvent = goodLabelAlone({"--set", goodFile_ + ":" + kLengthEvent});
    ASSERT_NE(labelAloneAfterEvent, labelAlone) << "the event must change the good dataset's estimate";
    EXPECT_EQ(after["datasets"][0]["label"], labelAloneAfterEvent) << "the good dataset did not answer the event";
}

INSTANTIATE_TEST_SUITE_P(Rows, BadFileTableTest, ::testing::ValuesIn(badFileRows()),
                         [](const ::testing::TestParamInfo<BadFileRow>& info) { return info.param.name; });

} // namespace
