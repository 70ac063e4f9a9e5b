// The stain files and the truth file as written, line by line.
#include "tests/support/ScratchDirectory.h"
#include "io/StainDirection.h"
#include "sim/StainFileWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using stainsim::Stain;

// A newline at the end of the text adds no empty last line, so "a\nb\n" gives two lines and the
// counts below are counts of written lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Reading stops at the first word that is not a number, so a comment line starting with # gives an
// empty vector and trailing text is ignored.
std::vector<double> numbersOf(const std::string& line)
{
    std::vector<double> numbers;
    std::istringstream in(line);
    for (double value; in >> value;) numbers.push_back(value);
    return numbers;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

Stain wallStain()
{
    Stain s;
    s.position = osg::Vec3d(0.0, 0.4, 1.1);
    s.surface = 0;
    s.alphaDegrees = 40.0;
    s.betaDegrees = 30.0;
    s.widthMillimetres = 3.5;
    s.volumeValue = 0.05;
    s.impactSpeed = 3.0;
    // Must follow the angles, because backFlightDirection reads them from the stain. The minus
    // turns the way back to the source into the flight into the wall, and the factor repeats
    // impactSpeed so that the two fields agree.
    s.impactVelocity = -stainsim::backFlightDirection(s) * 3.0;
    return s;
}

// The floor counterpart turns its direction by theta and leaves beta at its default, so a writer
// that mixes up the two columns shows in the expected lines.
Stain floorStain()
{
    Stain s;
    s.position = osg::Vec3d(0.5, 0.2, 0.0);
    s.surface = 1;
    s.onFloor = true;
    s.alphaDegrees = 60.0;
    s.thetaDegrees = 45.0;
    s.widthMillimetres = 2.5;
    s.volumeValue = 0.04;
    s.impactSpeed = 4.0;
    s.impactVelocity = -stainsim::backFlightDirection(s) * 4.0;
    return s;
}

class StainFileWriter : public ::testing::Test {
protected:
    testsupport::ScratchDirectory scratch;
};

TEST_F(StainFileWriter, NfixPutsFloorStainsAfterItsOnlyFlatLine)
{
    const std::string path = scratch.pathOf("mixed.nfix");
    // The floor stain is passed first on purpose: the writer has to move it behind the wall stain,
    // or the wall stain would end up in the flat section.
    ASSERT_TRUE(stainsim::writeNfix(path, {floorStain(), wallStain()}));
    const std::string text = testsupport::readFile(path);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][0], '#');
    // The columns are volume value, width, alpha, beta, theta, then x, y and z. The values are
    // compared exactly, so the written digits must read back to the same doubles.
    EXPECT_EQ(numbersOf(lines[1]), (std::vector<double>{0.05, 3.5, 40.0, 30.0, 0.0, 0.0, 0.4, 1.1}));
    EXPECT_EQ(lines[2].rfind("# flat", 0), 0u);
    EXPECT_EQ(numbersOf(lines[3]), (std::vector<double>{0.04, 2.5, 60.0, 0.0, 45.0, 0.5, 0.2, 0.0}));
    // Counts over the whole text, so the heading line may not contain the word either.
    EXPECT_EQ(occurrences(text, "flat"), 1u);
}

TEST_F(StainFileWriter, NfixWithoutFloorStainsNeverSaysFlat)
{
    const std::string path = scratch.pathOf("wall.nfix");
    ASSERT_TRUE(stainsim::writeNfix(path, {wallStain(), wallStain()}));
    const std::string text = testsupport::readFile(path);
    EXPECT_EQ(linesOf(text).size(), 3u);
    EXPECT_EQ(occurrences(text, "flat"), 0u);
}

// NFI lines have no floor frame: the angles written for a floor stain give its
// back-flight direction through the wall-frame formula, θ in radians.
TEST_F(StainFileWriter, NfiLinesGiveEveryStainsDirectionInTheWallFrame)
{
    const std::string path = scratch.pathOf("mixed.nfi");
    const std::vector<Stain> stains = {wallStain(), floorStain()};
    ASSERT_TRUE(stainsim::writeNfi(path, stains));
    const std::vector<std::string> lines = linesOf(testsupport::readFile(path));
    ASSERT_EQ(lines.size(), 2u);
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::vector<double> n = numbersOf(lines[k]);
        ASSERT_EQ(n.size(), 7u) << lines[k];
        EXPECT_EQ(n[0], stains[k].impactSpeed);
        // Fields 1 and 2 are degrees and get converted, while field 3 goes into the turn below as
        // it is, being in radians already.
        const osg::Vec3f inFrame = stain::inFrameDirection(stain::degreesToRadians(static_cast<float>(n[1])),
                                                           stain::degreesToRadians(static_cast<float>(n[2])));
        const osg::Vec3d direction(stain::turnAboutVertical(inFrame, static_cast<float>(n[3])));
        EXPECT_NEAR((direction - stainsim::backFlightDirection(stains[k])).length(), 0.0, 1e-6) << lines[k];
        EXPECT_EQ(osg::Vec3d(n[4], n[5], n[6]), stains[k].position);
    }
}

TEST_F(StainFileWriter, DxfVerticesHoldTheLayerThenTheCoordinates)
{
    const std::string path = scratch.pathOf("one.gorixdxf");
    ASSERT_TRUE(stainsim::writeDxf(path, {wallStain()}, 0.2));
    const std::vector<std::string> lines = linesOf(testsupport::readFile(path));
    std::vector<size_t> vertices;
    // Matches the whole line, so a longer word containing VERTEX is not taken for one.
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == "VERTEX") vertices.push_back(k);
    ASSERT_EQ(vertices.size(), 2u);
    // Offset 8 is the furthest line read below; checking it for the second vertex covers the first
    // as well.
    ASSERT_LT(vertices[1] + 8, lines.size());
    // The polyline starts 0.2 m out along the back-flight direction and ends on the stain, so the
    // order of its vertices carries the direction.
    const osg::Vec3d lead = wallStain().position + stainsim::backFlightDirection(wallStain()) * 0.2;
    const osg::Vec3d expected[2] = {lead, wallStain().position};
    for (int v = 0; v < 2; ++v) {
        const size_t at = vertices[v];
        // DXF alternates a group code line with a value line: 8 is the layer, and 10, 20 and 30
        // are x, y and z. From the VERTEX line the values therefore stand at offsets 2, 4, 6 and
        // 8.
        EXPECT_EQ(lines[at + 1], "  8");
        EXPECT_EQ(lines[at + 2], "A");
        EXPECT_EQ(lines[at + 3], " 10");
        const osg::Vec3d read(std::stod(lines[at + 4]), std::stod(lines[at + 6]), std::stod(lines[at + 8]));
        EXPECT_NEAR((read - expected[v]).length(), 0.0, 1e-8);
    }
    EXPECT_EQ(lines.back(), "EOF");
}

// A DXF library reads the file as a drawing: one labelled 3D polyline of two
// vertices per stain, on its surface's layer.
TEST_F(StainFileWriter, DxfIsADrawingThatADxfLibraryReads)
{
    const char* python = "/usr/bin/python3";
    // A missing interpreter and a missing module both give a non-zero status, so either one skips
    // the test rather than failing it.
    if (std::system((std::string(python) + " -c 'import ezdxf' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no ezdxf for " << python;
    const std::string path = scratch.pathOf("two.gorixdxf");
    ASSERT_TRUE(stainsim::writeDxf(path, {wallStain(), wallStain(), floorStain()}));
    const std::string report = scratch.pathOf("report.txt");
    const std::string script = scratch.write("read.py",
                                             "import sys, ezdxf\n"
                                             "doc = ezdxf.readfile(sys.argv[1])\n"
                                             "msp = doc.modelspace()\n"
                                             "lines = [(p.dxf.layer, len(list(p.vertices)), p.is_3d_polyline)\n"
                                             "         for p in msp.query('POLYLINE')]\n"
                                             "labels = [t.dxf.layer + t.dxf.text for t in msp.query('TEXT')]\n"
                                             "print(lines, labels)\n");
    // Errors go into the report too, so a Python traceback appears in the failure message of the
    // next line.
    const std::string command = std::string(python) + " " + script + " " + path + " > " + report + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::readFile(report);
    // Three polylines but two labels: each surface is labelled once, not each stain. The script
    // joins layer and text, so 'AA' is the text A on layer A.
    EXPECT_EQ(testsupport::readFile(report), "[('A', 2, True), ('A', 2, True), ('B', 2, True)] ['AA', 'BB']\n");
}

TEST_F(StainFileWriter, TruthHoldsTheSourceTheCountAndEveryStain)
{
    stainsim::PatternSettings pattern = stainsim::twoWallPattern(2, 77);
    const std::string path = scratch.pathOf("p.truth.json");
    // The stains are made by hand and not flown from this pattern; the writer takes both as given,
    // with the source, seed and surfaces coming from the settings.
    ASSERT_TRUE(stainsim::writeTruth(path, pattern, {wallStain(), floorStain()}));
    const nlohmann::json truth = nlohmann::json::parse(testsupport::readFile(path));
    EXPECT_EQ(truth["source"], nlohmann::json::array({0.9, 0.8, 1.1}));
    EXPECT_EQ(truth["drops"], 2);
    EXPECT_EQ(truth["seed"], 77);
    EXPECT_EQ(truth["surfaces"].size(), 2u);
    ASSERT_EQ(truth["stains"].size(), 2u);
    EXPECT_EQ(truth["stains"][1]["position"], nlohmann::json::array({0.5, 0.2, 0.0}));
    EXPECT_EQ(truth["stains"][1]["onFloor"], true);
    EXPECT_EQ(truth["stains"][0]["impactSpeed"], 3.0);
}

TEST_F(StainFileWriter, FilesThatCannotBeWrittenAreReportedAndNotLeftBehind)
{
    // The parent directory does not exist, so opening any of these files fails. The writers must
    // return false and may not create the directory.
    const std::string missing = scratch.pathOf("no-such-directory/p");
    const std::vector<Stain> stains = {wallStain()};
    EXPECT_FALSE(stainsim::writeNfix(missing + ".nfix", stains));
    EXPECT_FALSE(stainsim::writeNfi(missing + ".nfi", stains));
    EXPECT_FALSE(stainsim::writeDxf(missing + ".gorixdxf", stains));
    EXPECT_FALSE(stainsim::writeTruth(missing + ".truth.json", stainsim::oneWallPattern(1, 1), stains));
    EXPECT_FALSE(std::filesystem::exists(scratch.pathOf("no-such-directory")));
}

TEST_F(StainFileWriter, TheFileNameEndingPicksTheFormatAsThePluginDoes)
{
    struct Case {
        const char* name;
        const char* firstLine;
    };
    // The NFI line reads as speed 3, alpha 40, beta 30, theta 0 and the position (0, 0.4, 1.1).
    // The last case shows that an unknown ending falls back to DXF, whose first line is the group
    // code 0.
    const Case cases[] = {{"p.nfix", "# simulated stains"}, {"p.nfi", "3 40 30 0 0 0.4 1.1"},
                          {"p.gorixdxf", "  0"}, {"p.other", "  0"}};
    for (const Case& c : cases) {
        const std::string path = scratch.pathOf(c.name);
        ASSERT_TRUE(stainsim::writeStainFile(path, {wallStain()})) << c.name;
        // rfind with position 0 can match at the start only, which makes this a prefix test.
        EXPECT_EQ(linesOf(testsupport::readFile(path))[0].rfind(c.firstLine, 0), 0u) << c.name;
    }
    // The ending is appended to the full name, so wall.nfix and wall.nfi in one directory keep
    // separate truth files.
    EXPECT_EQ(stainsim::truthPathFor("dir/wall.nfix"), "dir/wall.nfix.truth.json");
}

} // namespace
