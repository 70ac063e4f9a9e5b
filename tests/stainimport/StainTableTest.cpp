// Reading stain tables and ImageJ result tables: columns by name, units,
// and every kind of bad row skipped with its line and reason.
#include "tools/stainimport/StainTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using stainimport::MeasuredStain;
using stainimport::StainTable;
using stainimport::TableKind;
using stainimport::TableSettings;

// The order of the names matters: a stain keeps its surface as an index into this list, so "floor"
// comes back as 1, and a row that names no surface gets 0, the wall. Everything else stays at its
// default; a test that needs a scale or a volume sets it on its own copy.
TableSettings wallAndFloor()
{
    TableSettings settings;
    settings.surfaceNames = {"wall", "floor"};
    return settings;
}

TEST(StainTable, FindsItsColumnsByNameInAnyCaseAndOrderAndPassesOverTheRest)
{
    const std::string text = "# measured on 2026-12-20\n"
                             "Gamma,note,Surface,LENGTH,y,Width,x,ID,alpha\n"
                             "\n"
                             "-30,by hand,floor,0.004,1.25,0.002,0.5,s1,\n"
                             "# a remark between rows\n"
                             "120.5,,,0.006,0.75,0.006,-0.25,s2,42\n";
    const StainTable table = stainimport::readStainTable(text, "t.csv", wallAndFloor());
    ASSERT_EQ(table.error, "");
    EXPECT_EQ(table.kind, TableKind::Stains);
    EXPECT_TRUE(table.messages.empty());
    ASSERT_EQ(table.stains.size(), 2u);

    const MeasuredStain& first = table.stains[0];
    EXPECT_EQ(first.line, 4);
    EXPECT_EQ(first.id, "s1");
    EXPECT_EQ(first.surface, 1);
    EXPECT_DOUBLE_EQ(first.x, 0.5);
    EXPECT_DOUBLE_EQ(first.y, 1.25);
    EXPECT_DOUBLE_EQ(first.width, 0.002);
    EXPECT_DOUBLE_EQ(first.length, 0.004);
    EXPECT_DOUBLE_EQ(first.gammaDegrees, -30.0);
    // 0.002 / 0.004 is 0.5, whose arcsine is 30 degrees. The tolerance allows for rounding in the
    // arcsine and the conversion to degrees.
    EXPECT_NEAR(first.alphaDegrees, 30.0, 1e-12) << "asin(width / length) without an alpha";

    const MeasuredStain& second = table.stains[1];
    EXPECT_EQ(second.line, 6);
    EXPECT_EQ(second.surface, 0) << "a row without a surface lies on the first";
    // Width and length are both 0.006 here, which would give 90 degrees, so 42 can only have come
    // from the alpha column.
    EXPECT_DOUBLE_EQ(second.alphaDegrees, 42.0) << "a given alpha wins over width / length";
    // With no volume column and no drop volume in the settings the volume stays 0, and that is not
    // reported as long as no volume is needed.
    EXPECT_DOUBLE_EQ(second.volumeMicrolitres, 0.0);
}

TEST(StainTable, AQuotedCellHoldsItsSeparatorAndADoubledQuoteStandsForOne)
{
    // Without the C++ escapes the last cell reads "s ""one"", left". Its comma must not start a
    // seventh cell, and each doubled quote becomes a single one.
    const std::string text = "x,y,width,length,gamma,ID\n0.5,1,0.001,0.002,90,\"s \"\"one\"\", left\"\n";
    const StainTable table = stainimport::readStainTable(text, "t.csv", wallAndFloor());
    ASSERT_EQ(table.error, "");
    ASSERT_EQ(table.stains.size(), 1u);
    EXPECT_EQ(table.stains[0].id, "s \"one\", left");
}

TEST(StainTable, ReadsTabsSemicolonsQuotesAndWindowsLineBreaks)
{
    // The first table would leave a carriage return on its last name and number if only the
    // newline were cut off. The third opens with a UTF-8 byte order mark, which has to go before
    // the first quote is recognised, and has blanks around a quoted and an unquoted cell.
    const char* tables[] = {
        "x\ty\twidth\tlength\tgamma\r\n0.5\t1\t0.001\t0.002\t90\r\n",
        "x;y;width;length;gamma\n0.5;1;0.001;0.002;90\n",
        "\xEF\xBB\xBF\"x\",\"y\",\"width\",\"length\",\"gamma\"\n \"0.5\" , 1 ,0.001,0.002,90\n",
    };
    for (const char* text : tables) {
        SCOPED_TRACE(text);
        const StainTable table = stainimport::readStainTable(text, "t.csv", wallAndFloor());
        ASSERT_EQ(table.error, "");
        // The streamed front() is evaluated only when the check fails, and then there is a message
        // to show, so it is not called on an empty list.
        EXPECT_TRUE(table.messages.empty()) << table.messages.front();
        ASSERT_EQ(table.stains.size(), 1u);
        EXPECT_DOUBLE_EQ(table.stains[0].x, 0.5);
        EXPECT_DOUBLE_EQ(table.stains[0].gammaDegrees, 90.0);
    }
}

TEST(StainTable, TakesAnImageJTableInPixelsWithItsYDownward)
{
    // ImageJ's CSV: a first unnamed column of row numbers, Area and the rest.
    const std::string text = " ,Area,X,Y,Major,Minor,Angle\n"
                             "1,7.069,1000.000,250.000,20.000,10.000,135.000\n";
    TableSettings settings = wallAndFloor();
    // At 2000 pixels per metre, X 1000 becomes 0.5 m, Y 250 becomes 0.125 m and changes sign,
    // Major 20 becomes a length of 0.01 m and Minor 10 a width of 0.005 m. The angle is taken over
    // as it is.
    settings.unitsPerMetre = 2000.0;
    EXPECT_EQ(stainimport::tableKindOf(text), TableKind::ImageJ);
    const StainTable table = stainimport::readStainTable(text, "results.csv", settings);
    ASSERT_EQ(table.error, "");
    ASSERT_EQ(table.stains.size(), 1u);
    const MeasuredStain& stain = table.stains[0];
    EXPECT_DOUBLE_EQ(stain.x, 0.5);
    EXPECT_DOUBLE_EQ(stain.y, -0.125) << "Y runs down from the image's top-left corner";
    EXPECT_DOUBLE_EQ(stain.length, 0.01);
    EXPECT_DOUBLE_EQ(stain.width, 0.005);
    EXPECT_NEAR(stain.alphaDegrees, 30.0, 1e-12);
    EXPECT_DOUBLE_EQ(stain.gammaDegrees, 135.0);
}

TEST(StainTable, AnImageJTableWithoutAScaleIsNotRead)
{
    // The settings carry no scale, so pixels cannot become metres. That fails the table as a whole
    // through its error, not row by row through the messages.
    const StainTable table = stainimport::readStainTable("X,Y,Major,Minor,Angle\n1,2,3,2,4\n", "r.csv", wallAndFloor());
    EXPECT_EQ(table.error, "r.csv:1: an ImageJ table (X, Y, Major, Minor, Angle) needs --scale PX_PER_M");
    EXPECT_TRUE(table.stains.empty());
}

struct TableCase {
    const char* name;
    const char* text;
    const char* error;
};

TEST(StainTable, WithoutAHeaderOrOneOfItsColumnsNothingIsRead)
{
    // The line in the error is the header's, so a comment above it moves it to 2; without any
    // header it is 1. The last case lacks Minor and must still be taken for an ImageJ table, or
    // the message would list the wrong columns.
    const TableCase cases[] = {
        {"empty", "", "t.csv:1: no header line naming the columns"},
        {"comments only", "# nothing\n\n", "t.csv:1: no header line naming the columns"},
        {"no gamma", "# first a comment\nx,y,width,length\n0,0,1,2\n",
         "t.csv:2: no column 'gamma' (a stain table has x, y, width, length, gamma)"},
        {"no Minor", "X,Y,Major,Angle\n1,2,3,4\n",
         "t.csv:1: no column 'Minor' (an ImageJ table has X, Y, Major, Minor, Angle)"},
    };
    TableSettings settings = wallAndFloor();
    // The scale is set so that the ImageJ case fails for its missing column and not for a missing
    // scale.
    settings.unitsPerMetre = 1000.0;
    for (const TableCase& c : cases) {
        const StainTable table = stainimport::readStainTable(c.text, "t.csv", settings);
        EXPECT_EQ(table.error, c.error) << c.name;
        EXPECT_TRUE(table.stains.empty()) << c.name;
    }
}

struct BadRow {
    const char* row;    // below the header "id,surface,x,y,width,length,gamma,alpha,volume"
    const char* reason; // the message after "t.csv:2: "
};

// Each row alone below the header: it is skipped, with this reason.
const BadRow kBadRows[] = {
    {"1,wall,,1,0.001,0.002,10,,", "empty cell in column 'x'"},
    {"1,wall,0.5,1,0.001", "no cell for 'length' (column 6): the row has 5 cells, the header 9"},
    {"1,wall,0.5,one,0.001,0.002,10,,", "'one' in column 'y' is not a number"},
    {"1,wall,0.5,1,0.001,0.002,nan,,", "'nan' in column 'gamma' is not a number"},
    {"1,wall,0.5,1,0.001,0.002,1e999,,", "'1e999' in column 'gamma' is not a number"},
    {"1,wall,0.5,1,0.001,0.002,10,4x,", "'4x' in column 'alpha' is not a number"},
    {"1,wall,0.5,1,0,0.002,10,,", "'width' must be above 0"},
    {"1,wall,0.5,1,-0.001,0.002,10,,", "'width' must be above 0"},
    {"1,wall,0.5,1,0.003,0.002,10,,", "'width' is greater than 'length'"},
    {"1,wall,0.5,1,0.001,0.002,361,,", "'gamma' 361 is out of range [-360, 360]"},
    {"1,wall,0.5,1,0.001,0.002,-400,,", "'gamma' -400 is out of range [-360, 360]"},
    {"1,wall,0.5,1,0.001,0.002,10,0,", "'alpha' 0 is out of range (0, 90]"},
    {"1,wall,0.5,1,0.001,0.002,10,95,", "'alpha' 95 is out of range (0, 90]"},
    {"1,ceiling,0.5,1,0.001,0.002,10,,", "unknown surface 'ceiling'"},
    {"1,Wall,0.5,1,0.001,0.002,10,,", "unknown surface 'Wall'"},
    {"1,wall,0.5,1,0.001,0.002,10,,-2", "'volume' must be above 0"},
};

// Each entry of kBadRows becomes a test of its own, so one failing row does not hide the others.
class BadRowOfATable : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadRowOfATable, IsSkippedWithItsLineAndReason)
{
    const std::string text = std::string("id,surface,x,y,width,length,gamma,alpha,volume\n") + GetParam().row + "\n";
    const StainTable table = stainimport::readStainTable(text, "t.csv", wallAndFloor());
    // A bad row is no error of the table, even when it was the only row and no stain is left.
    ASSERT_EQ(table.error, "");
    EXPECT_TRUE(table.stains.empty());
    // Exactly one message: a row is reported for its first problem only. The row with five cells
    // lacks both length and gamma, yet just 'length' is named.
    ASSERT_EQ(table.messages.size(), 1u);
    EXPECT_EQ(table.messages[0], std::string("t.csv:2: ") + GetParam().reason);
}

// The number at the end of a test's name is the row's index in kBadRows.
INSTANTIATE_TEST_SUITE_P(Rows, BadRowOfATable, ::testing::ValuesIn(kBadRows));

TEST(StainTable, AnImageJRowNamesImageJsColumnsAndItsAngleRange)
{
    // Only the last row is good: 180 itself is within the range, while 180.5 and -1 are not. The
    // messages must use ImageJ's own column names, not width, length and gamma.
    const std::string text = "X,Y,Major,Minor,Angle\n"
                             "10,10,5,6,30\n"
                             "10,10,6,5,180.5\n"
                             "10,10,6,5,-1\n"
                             "10,10,6,5,180\n";
    TableSettings settings = wallAndFloor();
    settings.unitsPerMetre = 1000.0;
    const StainTable table = stainimport::readStainTable(text, "r.csv", settings);
    const std::vector<std::string> expected = {
        "r.csv:2: 'Minor' is greater than 'Major'",
        "r.csv:3: 'Angle' 180.5 is out of range [0, 180]",
        "r.csv:4: 'Angle' -1 is out of range [0, 180]",
    };
    EXPECT_EQ(table.messages, expected);
    ASSERT_EQ(table.stains.size(), 1u);
    EXPECT_EQ(table.stains[0].line, 5);
}

TEST(StainTable, ARowNeedsAVolumeOnlyWhenTheOutputDoes)
{
    // The first row leaves its volume cell empty, the second gives 3.5. The same text is read
    // three times while the settings grow step by step, so each result differs only through the
    // setting just changed.
    const std::string text = "x,y,width,length,gamma,volume\n"
                             "0,1,0.001,0.002,10,\n"
                             "0,1,0.001,0.002,10,3.5\n";
    TableSettings settings = wallAndFloor();
    const StainTable withoutNeed = stainimport::readStainTable(text, "t.csv", settings);
    EXPECT_TRUE(withoutNeed.messages.empty());
    EXPECT_EQ(withoutNeed.stains.size(), 2u);

    settings.volumeNeeded = true;
    const StainTable needed = stainimport::readStainTable(text, "t.csv", settings);
    ASSERT_EQ(needed.messages.size(), 1u);
    EXPECT_EQ(needed.messages[0], "t.csv:2: no drop volume: give a 'volume' column or --drop-volume");
    ASSERT_EQ(needed.stains.size(), 1u);
    EXPECT_DOUBLE_EQ(needed.stains[0].volumeMicrolitres, 3.5);

    // The fallback fills only the empty cell, so the row skipped before is now kept with 2.0, and
    // volumeNeeded is still on.
    settings.dropVolumeMicrolitres = 2.0;
    const StainTable fallback = stainimport::readStainTable(text, "t.csv", settings);
    ASSERT_EQ(fallback.stains.size(), 2u);
    EXPECT_DOUBLE_EQ(fallback.stains[0].volumeMicrolitres, 2.0) << "--drop-volume for an empty cell";
    EXPECT_DOUBLE_EQ(fallback.stains[1].volumeMicrolitres, 3.5) << "the column where it gives one";
}

} // namespace
