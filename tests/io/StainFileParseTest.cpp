// The stain file parsers on their own: text in, records and diagnostics out,
// with no plug-in, dataset or scene.
#include "io/StainFile.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/StainText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using stain::Format;
using stain::StainFile;
using stain::StainRecord;

// Every text is parsed under this name, so the expected diagnostics in the table below begin with
// "wall:" wherever a message carries its file. Changing it means changing those strings too.
constexpr const char* kName = "wall";

StainFile parse(const std::string& text, Format format)
{
    std::istringstream in(text);
    return stain::read(in, format, kName);
}

// Joins the diagnostics in the order they were reported, so a single string comparison checks
// their wording, line numbers, order and count.
std::string formatted(const StainFile& file)
{
    std::string text;
    for (const stain::Diagnostic& diagnostic : file.diagnostics) text += stain::formatDiagnostic(diagnostic);
    return text;
}

::testing::AssertionResult near(const osg::Vec3f& actual, const osg::Vec3f& expected, float tolerance = 1e-5f)
{
    // Compares the length of the difference, so a tolerance of 0 demands equal coordinates. A
    // coordinate that is NaN makes the comparison false and the check fail.
    if ((actual - expected).length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") is not ("
                                         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

struct ParseCase {
    const char* name;
    Format format;
    std::string text;
    std::vector<int> lines;   // the file line of every stain, in order
    std::string diagnostics;  // all of them, formatted
    // The lambdas index the stains without checking the size, so the test calls this only once the
    // number of stains is the expected one.
    std::function<void(const StainFile&)> check; // on the stains; may be empty
};

// About 0.7071, the sine and cosine of 45 degrees and not one half: the size of both nonzero
// components of a unit vector at that angle.
const float kHalf = std::sqrt(0.5f);

// The Binary text needs its explicit length of 10, as a plain C string would end at the first zero
// byte, and its literal is split after \x7f because the E of ELF would otherwise be read as
// another hex digit. In LongCommentsTailIsAStain, "# " and 997 letters fill exactly 999
// characters, so the 20 characters that follow become columns 1000-1019 and parse as a stain. In
// ShortAndNonFiniteLines, 1e39 is finite as a double but beyond the range of a float, so it is
// refused like nan.
const ParseCase kCases[] = {
    {"Empty", Format::Nfix, "", {}, "wall: no stain read: the file is empty\n", {}},
    {"Binary", Format::Nfi, std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), {},
     "wall:1: stain line skipped: expected 7 numbers\n"
     "wall: no stain read: the file holds bytes that no text has (is it a stain file?)\n",
     {}},
    {"OnlyComments", Format::Nfix, "# flat\n# x y z\n", {}, "wall: no stain read: no line of the file is a stain line\n", {}},
    {"NfiStain", Format::Nfi, "5 90 0 1.57079633 0.5 -0.25 1.5\n", {1}, "",
     [](const StainFile& f) {
         const StainRecord& s = f.stains[0];
         EXPECT_EQ(s.speed, 5.0f);
         EXPECT_NEAR(s.impactAngle, 1.5707963f, 1e-6f);
         EXPECT_EQ(s.directionAngle, 0.0f);
         // The direction is computed from angles and gets the default tolerance, while the
         // position below is copied from the last three numbers and must match exactly.
         EXPECT_TRUE(near(s.direction, {0, -1, 0}));
         EXPECT_TRUE(near(s.position, {0.5f, -0.25f, 1.5f}, 0.0f));
     }},
    {"NfiLastLineWithoutBreak", Format::Nfi, "5 0 0 0 0 0 1\n6 0 0 0 0 0 2", {1, 2}, "", {}},
    {"NfiCommentIsNoStain", Format::Nfi, "# flat\n5 0 0 0 0 0 1\n", {2}, "wall:1: stain line skipped: expected 7 numbers\n",
     [](const StainFile& f) { EXPECT_FALSE(f.stains[0].flat); }},
    {"NfixStainAndFlatComment", Format::Nfix, "0.1 4 45 0 0 0.5 -0.25 1.5\n# flat floor\n0.2 3 45 0 0 0 0 0\n",
     {1, 3}, "",
     [](const StainFile& f) {
         // The flat comment stands between the two stains and affects only the one after it. Both
         // lines give the same angles, 45 and 0, so the opposite sign of z in the two directions
         // comes from the flat flag alone.
         EXPECT_FALSE(f.stains[0].flat);
         EXPECT_TRUE(near(f.stains[0].direction, {kHalf, 0, -kHalf}, 1e-4f));
         // The file's 4 is stored as 0.004, divided by 1000 after widening from float to double.
         // The expected values here and below take the same route, since 0.1f widened to double is
         // about 0.1000000015 and would not match the double 0.1.
         EXPECT_DOUBLE_EQ(f.stains[0].width, static_cast<double>(4.0f) / 1000.0);
         EXPECT_DOUBLE_EQ(f.stains[0].volume, static_cast<double>(0.1f));
         EXPECT_TRUE(f.stains[1].flat);
         EXPECT_TRUE(near(f.stains[1].direction, {kHalf, 0, kHalf}, 1e-4f));
     }},
    {"ShortAndNonFiniteLines", Format::Nfix, "\n0.1 4 45\n0.1 nan 45 0 0 0 0 1\n0.1 4 45 0 0 0 0 1e39\n", {},
     "wall:1: stain line skipped: expected 8 numbers\nwall:2: stain line skipped: expected 8 numbers\n"
     "wall:3: stain line skipped: numbers must be finite\nwall:4: stain line skipped: numbers must be finite\n"
     "wall: no stain read: no line of the file is a stain line\n",
     {}},
    {"SizeThatNoDropMakes", Format::Nfix, "0 4 45 0 0 0 0 1\n0.1 -4 45 0 0 0 0 1\n0.1 4 45 0 0 0 0 1\n", {3},
     "wall:1: stain line skipped: width and volume must be positive\n"
     "wall:2: stain line skipped: width and volume must be positive\n",
     {}},
    {"LongLineKeepsItsNumber", Format::Nfi, "5 0 0 0 0 0 1\n" + std::string(1500, 'x') + "\n5 0 0 0 0 0 1\n",
     {1, 3},
     "wall:2: line longer than 999 characters: characters 1000-1500 are read as a line of their own\n"
     "wall:2: stain line skipped: expected 7 numbers\nwall:2: stain line skipped: expected 7 numbers\n",
     {}},
    // The tail of a long comment is read as a line of its own, as the format
    // reads every long line, and here makes a stain: the note says where.
    {"LongCommentsTailIsAStain", Format::Nfix,
     "# " + std::string(997, 'c') + "0.5 4 60 0 0 0 0.5 9\n0.5 4 60 0 0 0 0.3 1\n", {1, 2},
     "wall:1: line longer than 999 characters: characters 1000-1019 are read as a line of their own\n",
     [](const StainFile& f) { EXPECT_EQ(f.stains[0].position.z(), 9.0f); }},
    {"DxfPolyline", Format::Dxf, "TEXT\n  1\nA\n" + testsupport::dxfPolyline({0, 0, 3}, {0, 0, 1}), {28}, "",
     [](const StainFile& f) {
         const StainRecord& s = f.stains[0];
         EXPECT_EQ(s.label, 'A');
         EXPECT_TRUE(near(s.vertices[0], {0, 0, 3}, 0.0f));
         EXPECT_TRUE(near(s.vertices[1], {0, 0, 1}, 0.0f));
         // The second vertex gives the position, and the direction points from it back to the
         // first: (0, 0, 3) - (0, 0, 1) = (0, 0, 2), which has length 2 and becomes (0, 0, 1).
         EXPECT_TRUE(near(s.position, {0, 0, 1}, 0.0f));
         EXPECT_TRUE(near(s.direction, {0, 0, 1}, 0.0f)) << "normalised";
     }},
    {"DxfSelection", Format::Dxf,
     "USELINES B\nTEXT\n  1\nA\n" + testsupport::dxfPolyline({0, 0, 3}, {0, 0, 1}) + "TEXT\n  1\nB\n" +
         testsupport::dxfPolyline({0, 1, 3}, {0, 1, 1}),
     {58}, "", [](const StainFile& f) { EXPECT_EQ(f.stains[0].label, 'B'); }},
    {"DxfThirdVertex", Format::Dxf,
     "POLYLINE\n  0\nVERTEX\n 10\n1\n  0\nVERTEX\n 10\n2\n  0\nVERTEX\n 10\n3\n  0\nSEQEND\n", {15},
     "too many Vertices\n", [](const StainFile& f) { EXPECT_EQ(f.stains[0].vertices[1].x(), 2.0f); }},
    {"DxfNonFiniteVertex", Format::Dxf, testsupport::dxfPolyline({0, 0, INFINITY}, {0, 0, 1}), {},
     "wall:25: polyline skipped: coordinates must be finite\nwall: no stain read: no selected polyline closed by SEQEND\n",
     {}},
    {"DxfOpenPolyline", Format::Dxf, "POLYLINE\n  0\nVERTEX\n 10\n1\n", {},
     "wall: no stain read: no selected polyline closed by SEQEND\n", {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class StainFileParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StainFileParseTest, GivesItsRecordsAndDiagnostics)
{
    const ParseCase& c = GetParam();
    // Capturing has to start before the parse and be closed by GetCapturedStderr right after it,
    // so that only the parser's own output is collected.
    testing::internal::CaptureStderr();
    const StainFile file = parse(c.text, c.format);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a parser prints nothing";
    EXPECT_EQ(file.format, c.format);
    // Comparing the whole list of line numbers checks the count and the order of the stains at
    // once.
    std::vector<int> lines;
    for (const StainRecord& s : file.stains) lines.push_back(s.line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(formatted(file), c.diagnostics);
    // Checked apart from the formatted text, because a message such as "too many Vertices" is
    // printed without its file name and would hide a wrong one.
    for (const stain::Diagnostic& diagnostic : file.diagnostics) EXPECT_EQ(diagnostic.file, kName);
    if (c.check && file.stains.size() == c.lines.size()) c.check(file);
}

// The case names become part of the test names, so each must be unique and made of characters that
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Texts, StainFileParseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(StainFormat, OneTableForHandlersAndReaders)
{
    struct Case {
        const char* fileName;
        bool read;
        Format format;
    };
    // Upper and lower case are treated alike, and an extension other than nfi or nfix, such as txt
    // or bak, selects Dxf. Only the last extension counts in "w.nfix.bak". A name without a dot,
    // or with nothing before it, is refused; the format in those two rows is a filler that is not
    // compared.
    const Case cases[] = {
        {"a.nfi", true, Format::Nfi},          {"CASE.NFIX", true, Format::Nfix}, {"w.NfI", true, Format::Nfi},
        {"w.gorixdxf", true, Format::Dxf},     {"w.GORIXDXF", true, Format::Dxf}, {"w.txt", true, Format::Dxf},
        {"w.nfix.bak", true, Format::Dxf},     {".nfi", false, Format::Nfi},     {"abc", false, Format::Nfi},
    };
    for (const Case& c : cases) {
        Format format = Format::Nfi;
        EXPECT_EQ(stain::formatOfFileName(c.fileName, format), c.read) << c.fileName;
        if (c.read) {
            EXPECT_EQ(format, c.format) << c.fileName;
        }
    }
    // The position in the table is part of what is tested: nfix must stay its first entry.
    ASSERT_EQ(stain::kFormatCount, 3u);
    EXPECT_STREQ(stain::kFormatExtensions[0].extension, "nfix") << "registered first";
}

TEST(StainFormat, DiagnosticsAsLines)
{
    EXPECT_EQ(stain::formatDiagnostic({"f.nfi", 3, "stain line skipped: expected 7 numbers"}),
              "f.nfi:3: stain line skipped: expected 7 numbers\n");
    EXPECT_EQ(stain::formatDiagnostic({"f.nfi", 0, "cannot open: Is a directory"}), "f.nfi: cannot open: Is a directory\n");
    // With the last member false, the file and line are dropped and the message stands alone, even
    // though both are set.
    EXPECT_EQ(stain::formatDiagnostic({"f.gorixdxf", 9, "too many Vertices", false}), "too many Vertices\n");
}

TEST(StainFormat, OpeningMissingFilesAndDirectories)
{
    const testsupport::ScratchDirectory scratch;
    std::ifstream in;
    stain::Diagnostic failure;
    EXPECT_FALSE(stain::openStainFile(scratch.pathOf("missing.nfi"), in, failure));
    // The ending is the system's own error text, as Linux words it for a missing file and, further
    // down, for a directory.
    EXPECT_EQ(stain::formatDiagnostic(failure), scratch.pathOf("missing.nfi") + ": cannot open: No such file or directory\n");
    EXPECT_FALSE(stain::openStainFile(scratch.path(), in, failure));
    EXPECT_EQ(stain::formatDiagnostic(failure), scratch.path() + ": cannot open: Is a directory\n");
    std::ifstream good;
    EXPECT_TRUE(stain::openStainFile(scratch.write("w.nfi", "5 0 0 0 0 0 1\n"), good, failure));
    // Reading from the stream just opened shows that the opening check leaves it usable and has
    // not consumed the first line.
    EXPECT_EQ(stain::read(good, Format::Nfi, "w.nfi").stains.size(), 1u);
}

} // namespace
