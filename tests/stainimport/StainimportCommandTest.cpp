// The stainimport and stainsim commands as a user runs them: help, usage
// errors, tables without a usable row, and the stain file appearing whole or
// not at all.
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The build has to define GORIX_BIN_DIR, and the commands must already be built there: these tests
// start the real programs.
const std::string kBin = GORIX_BIN_DIR;

struct CommandResult {
    // Stays -1 when the shell gave no exit status at all. A real status is 0 to 255, so -1 cannot
    // be mistaken for one; a program the shell cannot find shows up as 127.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The names in a directory, sorted.
std::vector<std::string> entriesOf(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    // A directory iterator promises no order, so without sorting the comparisons with fixed lists
    // could fail at random. Subdirectories are listed by name too, but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

// GoogleTest makes a new fixture object for each test, so each has its own scratch member. Tests
// write their tables with writeInWork(), call run() or stainimport(), and then compare the result
// and the names left in work().
class StainimportCommand : public ::testing::Test {
protected:
    // Runs a command of the build's bin/ with `arguments` (already quoted for
    // the shell) in the work directory; its output goes beside it.
    CommandResult run(const std::string& program, const std::string& arguments)
    {
        // The arguments go in unquoted so that the shell splits them as it would for a user. The
        // two output files lie outside the work directory, or entriesOf(work()) would list them.
        // With /dev/null as its input, a command that tried to read there would see the end at
        // once instead of waiting.
        const std::string command = "cd '" + work() + "' && '" + kBin + "/" + program + "' " + arguments + " > '" +
                                    scratch.pathOf("out.txt") + "' 2> '" + scratch.pathOf("err.txt") + "' < /dev/null";
        const int status = std::system(command.c_str());
        CommandResult result;
        // std::system() returns a wait status, not the exit code, so it has to be taken apart with
        // these macros before it is compared with 0, 1 or 2.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Read at once, because the next run overwrites both files; the result keeps its own copy,
        // so a test can hold several results side by side.
        result.out = testsupport::readFile(scratch.pathOf("out.txt"));
        result.err = testsupport::readFile(scratch.pathOf("err.txt"));
        return result;
    }
    CommandResult stainimport(const std::string& arguments) { return run("stainimport", arguments); }

    // The directory the commands run in, holding nothing but what they write there.
    std::string work()
    {
        const std::string path = scratch.pathOf("work");
        // An existing directory is no error here, so work() may be called as often as a test
        // likes, also in the middle of building a path.
        std::filesystem::create_directories(path);
        return path;
    }
    std::string writeInWork(const std::string& name, const std::string& content)
    {
        // Called only for its effect: the directory must exist before a file is written into it.
        work();
        return scratch.write("work/" + name, content);
    }

    testsupport::ScratchDirectory scratch;
};

// The table has no volume, solidity or surface column, and tests rely on that: with it an NFIX
// output is refused without --drop-volume, and so is a selection by solidity.
const char* kGoodTable = "id,x,y,width,length,gamma\n"
                         "a,0.2,1.4,0.002,0.004,30\n"
                         "b,0.5,1.1,0.002,0.003,-40\n"
                         "c,0.4,0.9,0.002,0.0025,-120\n";

TEST_F(StainimportCommand, HelpNamesEveryOptionAndTheColumns)
{
    const CommandResult result = stainimport("--help");
    EXPECT_EQ(result.exitCode, 0);
    // rfind() with position 0 can match only at the very start, so this checks what the text
    // begins with. The same form is used for the written files below.
    EXPECT_EQ(result.out.rfind("usage: stainimport", 0), 0u) << result.out;
    for (const char* word : {"--surface", "--scale", "--directionality", "--speed", "--drop-volume", "gamma", "Major",
                             "Minor", "Angle", "wall:0,0,0:0,1,0:0,0,1", "Exit status"})
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
}

TEST_F(StainimportCommand, WritesTheStainFileAndSaysWhatItDid)
{
    writeInWork("t.csv", kGoodTable);
    // The speed is needed because an NFI file records impact speeds.
    const CommandResult result = stainimport("t.csv case.nfi --speed 6");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "case.nfi: 3 stains from t.csv, 0 rows skipped\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"case.nfi", "t.csv"})) << "no temporary file is left";
    const std::string written = testsupport::readFile(scratch.pathOf("work/case.nfi"));
    // One line for each stain and nothing else, so no header or comment line.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
}

TEST_F(StainimportCommand, SelectsRowsAndSaysSoOnItsOutputAndInTheFile)
{
    // With min-width=1.5 in millimetres and elongation from 1.2 upward, row a (2 mm wide, ratio 2)
    // stays, b falls out because it is 1 mm wide, and c because 0.0021 / 0.002 is only 1.05.
    writeInWork("t.csv", "id,x,y,width,length,gamma,solidity\n"
                         "a,0.2,1.4,0.002,0.004,30,0.95\n"
                         "b,0.5,1.1,0.001,0.003,-40,0.7\n"
                         "c,0.4,0.9,0.002,0.0021,-120,0.9\n");
    // The two colons in a row are right: the first belongs to the open range "1.2:", the second
    // ends the list of criteria.
    const std::string summary = "selected by min-width=1.5,elongation=1.2:: kept 1 of 3 rows, left out 2 "
                                "(min-width 1, elongation 1)";
    // The table has no volume column, so the NFIX output needs --drop-volume.
    const CommandResult nfix = stainimport("--select min-width=1.5,elongation=1.2: --drop-volume 4 t.csv case.nfix");
    ASSERT_EQ(nfix.exitCode, 0) << nfix.err;
    EXPECT_EQ(nfix.out, "t.csv: " + summary + "\ncase.nfix: 1 stain from t.csv, 0 rows skipped\n");
    const std::string written = testsupport::readFile(scratch.pathOf("work/case.nfix"));
    EXPECT_EQ(written.rfind("# measured stains, " + summary + ": volume,", 0), 0u) << written;

    const CommandResult dxf = stainimport("--select min-width=1.5,elongation=1.2: t.csv case.gorixdxf");
    ASSERT_EQ(dxf.exitCode, 0) << dxf.err;
    // The summary has to follow the 999 directly, since that is the group code by which DXF marks
    // a comment.
    EXPECT_EQ(testsupport::readFile(scratch.pathOf("work/case.gorixdxf")).rfind("999\n" + summary + "\n", 0), 0u);

    // The widest stain is 2 mm, so nothing passes. A selection that leaves no row ends with 1,
    // while one that asks for a column the table lacks ends with 2 like other usage errors.
    const CommandResult none = stainimport("--select min-width=5 t.csv none.gorixdxf");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "stainimport: t.csv: --select left no row, none.gorixdxf not written\n");
    writeInWork("plain.csv", kGoodTable);
    const CommandResult noSolidity = stainimport("--select min-solidity=0.5 plain.csv case.gorixdxf");
    EXPECT_EQ(noSolidity.exitCode, 2);
    EXPECT_NE(noSolidity.err.find("needs a solidity column, which plain.csv does not have"), std::string::npos)
        << noSolidity.err;
}

TEST_F(StainimportCommand, ReportsEachBadRowAndKeepsTheGoodOnes)
{
    writeInWork("t.csv", "x,y,width,length,gamma\n"
                         "0.2,1.4,0.002,0.004,30\n"
                         "0.2,1.4,0.005,0.004,30\n"
                         "\n"
                         "0.2,,0.002,0.004,30\n");
    const CommandResult result = stainimport("t.csv case.gorixdxf");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "t.csv:3: 'width' is greater than 'length'\nt.csv:5: empty cell in column 'y'\n");
    EXPECT_EQ(result.out, "case.gorixdxf: 1 stain from t.csv, 2 rows skipped\n") << "one stain, in the singular";
}

// Tables that cannot be read say why, with exit 1 and nothing written.
TEST_F(StainimportCommand, TablesThatAreNoTableSayWhatTheyAre)
{
    writeInWork("empty.csv", "");
    // The length has to be given because the text holds zero bytes; without it the string would
    // end after the "x". The first two bytes are the byte order mark of little-endian UTF-16.
    writeInWork("utf16.csv", std::string("\xFF\xFEx\0,\0y\0", 8));
    std::filesystem::create_directories(work() + "/folder.csv");
    // /dev/zero never ends and never gives a newline, so only the limit on the length of a line
    // stops the reading. A change that reads the whole input first would make this case hang or
    // run out of memory.
    const std::pair<const char*, const char*> cases[] = {
        {"empty.csv", "stainimport: empty.csv: the table is empty\n"},
        {"utf16.csv", "stainimport: utf16.csv: the table is UTF-16 text: save it as UTF-8 (or plain ASCII) and import "
                      "it again\n"},
        {"folder.csv", "stainimport: folder.csv is a directory, not a table\n"},
        {"/dev/zero", "stainimport: /dev/zero:1: a line longer than 1048576 bytes: not a table of stains\n"},
    };
    for (const auto& [table, message] : cases) {
        const CommandResult result = stainimport(std::string(table) + " case.gorixdxf");
        EXPECT_EQ(result.exitCode, 1) << table;
        EXPECT_EQ(result.err, message);
    }
    // Checked once after all the cases: the three inputs are still there, and no case.gorixdxf or
    // temporary file has joined them.
    EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"empty.csv", "folder.csv", "utf16.csv"}));
}

// Rows a user gets wrong: each message names the cell and the problem, quotes
// a short, escaped excerpt, and says what to do where it can.
TEST_F(StainimportCommand, BadCellsAreNamedEscapedAndShort)
{
    writeInWork("t.csv", "x,y,width,length,gamma,id\n"
                         "0.2,1.4,0.002,0.004\n"
                         "0.2,1.4,0.002,0.004,30,a,extra,more\n"
                         "0.2,1.4,0.002,0.004,30,b,extra\n"
                         "0.2,\x1B[2J,0.002,0.004,30\n"
                         "\"0,2\",1.4,0.002,0.004,30\n"
                         "0.2,1e300,0.002,0.004,30\n"
                         "0.2,3.5e38,0.002,0.004,30\n"
                         "1e-320,1.4,0.002,0.004,30,\"quoted, with the separator\"\n"
                         "0.2," + std::string(500, '9') + "x,0.002,0.004,30\n");
    const CommandResult result = stainimport("t.csv case.gorixdxf");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err,
              "t.csv:3: the row has 8 cells, the header 6: cells beyond the header are not read (said once, for the "
              "first such row)\n"
              "t.csv:2: no cell for 'gamma' (column 5): the row has 4 cells, the header 6\n"
              "t.csv:5: '\\x1B[2J' in column 'y' is not a number\n"
              "t.csv:6: '0,2' in column 'x' is not a number (decimal commas? give --decimal-comma)\n"
              "t.csv:7: 'y' 1e+300 is beyond the range a stain file holds (3.40282e+38 at most)\n"
              "t.csv:8: 'y' 3.5e+38 is beyond the range a stain file holds (3.40282e+38 at most)\n"
              "t.csv:10: '" + std::string(40, '9') + "...' in column 'y' is not a number\n");
    EXPECT_EQ(result.out, "case.gorixdxf: 3 stains from t.csv, 6 rows skipped\n");
}

TEST_F(StainimportCommand, DecimalCommasAreReadWhenAsked)
{
    writeInWork("t.csv", "x;y;width;length;gamma\n0,2;1,4;0,002;0,004;30\n");
    // Without the option "0,2" is not a number, and as this is the only row, nothing usable is
    // left.
    EXPECT_EQ(stainimport("t.csv case.gorixdxf").exitCode, 1);
    const CommandResult result = stainimport("--decimal-comma t.csv case.gorixdxf");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "case.gorixdxf: 1 stain from t.csv, 0 rows skipped\n");

    // With commas as separators too, the row falls into ten cells, and its first five would pass
    // for 0, 2, 1, 4 and 0. The table is therefore refused at its header, before any row is read.
    writeInWork("c.csv", "x,y,width,length,gamma\n0,2,1,4,0,002,0,004,30\n");
    const CommandResult commas = stainimport("--decimal-comma c.csv case.gorixdxf");
    EXPECT_EQ(commas.exitCode, 1);
    EXPECT_EQ(commas.err, "c.csv:1: --decimal-comma needs a table whose fields are separated by tabs or semicolons, "
                          "not commas\n");
}

TEST_F(StainimportCommand, AColumnNamedTwiceIsNotGuessedAt)
{
    // Column names match in any case, so "X" is a second "x". The whole table is refused, since
    // taking either 0.2 or 9 could silently move every stain.
    writeInWork("t.csv", "x,y,width,length,gamma,X\n0.2,1.4,0.002,0.004,30,9\n");
    const CommandResult result = stainimport("t.csv case.gorixdxf");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "t.csv:1: column 'X' is named twice (columns 1 and 6): which one to read is not clear\n");
}

TEST_F(StainimportCommand, SurfacesThatAreNotUnitFramesAreReportedOrRefused)
{
    writeInWork("t.csv", kGoodTable);
    // RIGHT has length 2 and is shortened to 1, so an x of 0.2 in the table still means 0.2 m and
    // not 0.4 m. This is only a warning, and the file is written.
    const CommandResult scaled = stainimport("--surface w:0,0,0:0,2,0:0,0,1 t.csv case.gorixdxf");
    EXPECT_EQ(scaled.exitCode, 0) << scaled.err;
    EXPECT_EQ(scaled.err, "stainimport: surface w: RIGHT (0,2,0) and UP (0,0,1) should be unit vectors; taken as "
                          "(0,1,0) and (0,0,1): the table's x and y stay metres along them\n");
    // (0,1,0) x (1,0,0) is (0,0,-1), a normal pointing down. Turning it round would be a guess, so
    // this is an error with exit code 2.
    const CommandResult down = stainimport("--surface f:0,0,0:0,1,0:1,0,0 t.csv case.gorixdxf");
    EXPECT_EQ(down.exitCode, 2);
    EXPECT_NE(down.err.find("surface f: RIGHT x UP points down, into the floor"), std::string::npos) << down.err;
}

TEST_F(StainimportCommand, ATableWithoutAUsableRowWritesNothingAndLeavesAnOldFileAlone)
{
    writeInWork("bad.csv", "x,y,width,length,gamma\n0,0,0,0.004,30\n0,0,0.002,0.004,999\n");
    // Recognisable content, so that a truncated or rewritten file would show in the comparison
    // below.
    writeInWork("old.nfi", "1 2 3 4 5 6 7\n");
    // The speed is given so that the run gets past the check of the options and fails for its rows
    // alone.
    const CommandResult result = stainimport("bad.csv old.nfi --speed 6");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "bad.csv:2: 'width' must be above 0\n"
                          "bad.csv:3: 'gamma' 999 is out of range [-360, 360]\n"
                          "stainimport: bad.csv: no usable row, old.nfi not written\n");
    EXPECT_EQ(testsupport::readFile(scratch.pathOf("work/old.nfi")), "1 2 3 4 5 6 7\n");
    EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"bad.csv", "old.nfi"}));

    const CommandResult fresh = stainimport("bad.csv new.gorixdxf");
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"bad.csv", "old.nfi"})) << "no new.gorixdxf, no temporary";
}

TEST_F(StainimportCommand, AnOutputThatCannotBeWrittenFailsWithoutTouchingIt)
{
    writeInWork("t.csv", kGoodTable);
    // A directory under the output's name cannot be replaced by a file, which makes the writing
    // fail whatever rights the user running the tests has.
    std::filesystem::create_directories(work() + "/taken.gorixdxf");
    const CommandResult intoDirectory = stainimport("t.csv taken.gorixdxf");
    EXPECT_EQ(intoDirectory.exitCode, 1);
    EXPECT_EQ(intoDirectory.err, "stainimport: cannot write taken.gorixdxf\n");
    EXPECT_TRUE(std::filesystem::is_directory(work() + "/taken.gorixdxf"));

    const CommandResult noFolder = stainimport("t.csv missing/case.gorixdxf");
    EXPECT_EQ(noFolder.exitCode, 1);
    // The missing folder is not created, and neither failed run leaves a temporary file behind.
    EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"t.csv", "taken.gorixdxf"}));

    const CommandResult noTable = stainimport("none.csv case.gorixdxf");
    EXPECT_EQ(noTable.exitCode, 1);
    EXPECT_EQ(noTable.err, "stainimport: cannot read none.csv: No such file or directory\n");
}

TEST_F(StainimportCommand, OptionsThatDoNotFitAreUsageErrors)
{
    writeInWork("t.csv", kGoodTable);
    writeInWork("ij.csv", " ,X,Y,Major,Minor,Angle\n1,10,10,20,10,45\n");
    struct UsageCase {
        const char* arguments;
        const char* error;
    };
    // The last three cases depend on the columns of the table, so they can only be found once it
    // has been looked at. They still count as usage errors, because a different option puts them
    // right.
    const UsageCase cases[] = {
        {"", "give a table and an output file"},
        {"t.csv", "give a table and an output file"},
        {"t.csv a.nfix b.nfix", "more than a table and an output file given"},
        {"--frobnicate t.csv a.gorixdxf", "unknown option --frobnicate"},
        {"t.csv case.txt", "the output file must end in .nfix, .nfi or .gorixdxf: 'case.txt'"},
        {"t.csv case.nfi", "an NFI file records impact speeds: give --speed M_PER_S"},
        {"--speed -3 t.csv case.nfi", "'-3' is not a value for --speed"},
        {"--directionality up t.csv case.gorixdxf", "'up' is not a value for --directionality"},
        {"--surface wall:0,0,0:0,1,0 t.csv case.gorixdxf",
         "a surface is NAME:ORIGIN:RIGHT:UP, each point or vector X,Y,Z: 'wall:0,0,0:0,1,0'"},
        {"--surface w:0,0,0:0,1,0:0,0,1 --surface w:1,0,0:0,1,0:0,0,1 t.csv case.gorixdxf", "surface w is given twice"},
        {"t.csv case.nfix", "an NFIX file needs drop volumes: give --drop-volume MICROLITRES or a volume column"},
        {"ij.csv case.gorixdxf", "ij.csv is an ImageJ table (X, Y, Major, Minor, Angle in pixels): give --scale PX_PER_M"},
        {"--scale 1000 t.csv case.gorixdxf", "--scale is for ImageJ tables; t.csv is a stain table in metres"},
    };
    for (const UsageCase& c : cases) {
        const CommandResult result = stainimport(c.arguments);
        // 2 is for a command line that must be changed; a table or file that cannot be used gives
        // 1, as in the tests above.
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_EQ(result.err, std::string("stainimport: ") + c.error + " (see --help)\n") << c.arguments;
    }
    EXPECT_EQ(entriesOf(work()), (std::vector<std::string>{"ij.csv", "t.csv"}));
}

TEST_F(StainimportCommand, AnImageJTableIsReadAsAxesAndItsConvergencePrinted)
{
    // Four stains around the point 0.1 m right of and 0.2 m below the image's
    // top-left corner, their axes through it (ImageJ's angles counter-clockwise
    // as the image is seen, Y counted downward).
    writeInWork("ij.csv", " ,Area,X,Y,Major,Minor,Angle\n"
                          "1,1,200,100,20,10,45\n"
                          "2,1,200,300,20,10,135\n"
                          "3,1,0,300,20,10,45\n"
                          "4,1,0,100,20,10,135\n");
    // At 1000 pixels per metre the point is at (0.1, -0.2) on the surface. The wall's origin is 2
    // m up and its RIGHT runs along the room's y, which makes (0, 0.1, 2 - 0.2) in the room.
    const CommandResult result = stainimport("--scale 1000 --surface wall:0,0,2:0,1,0:0,0,1 ij.csv case.gorixdxf");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "wall: area of convergence at (0.100, -0.200) m on the surface, (0.000, 0.100, 1.800) m in "
                          "the room; 4 stains, 0 close choices\n"
                          "case.gorixdxf: 4 stains from ij.csv, 0 rows skipped\n");
}

TEST_F(StainimportCommand, StainsimPrintsTheImportThatReadsItsTablesBack)
{
    // The space in 'my table.csv' is deliberate: the printed command works only if stainsim quotes
    // the name for the shell.
    const CommandResult simulated =
        run("stainsim", "--pattern wall-and-floor --drops 6 --seed 4 --speed 7,12 --table 'my table.csv' --imagej-table ij.csv p.nfix");
    ASSERT_EQ(simulated.exitCode, 0) << simulated.err;
    int imports = 0;
    std::istringstream lines(simulated.out);
    for (std::string line; std::getline(lines, line);) {
        // Any output line holding the command's name counts; what follows it, 12 characters on, is
        // passed to the shell unchanged, quotes included.
        const size_t command = line.find("stainimport ");
        if (command == std::string::npos) continue;
        // As printed: the shell's words, an output of its own, the drop volume an NFIX file needs.
        const std::string arguments = line.substr(command + 12);
        const CommandResult imported = stainimport(arguments);
        EXPECT_EQ(imported.exitCode, 0) << arguments << "\n" << imported.err;
        // All six drops must come back as stains, and the output has a name of its own, so the
        // simulated p.nfix is not overwritten.
        EXPECT_NE(imported.out.find(".imported.nfix: 6 stains from"), std::string::npos) << imported.out;
        ++imports;
    }
    // One command for each of the two tables. Without this count a stainsim that printed none
    // would pass, since the loop would check nothing.
    EXPECT_EQ(imports, 2) << simulated.out;
}

} // namespace
