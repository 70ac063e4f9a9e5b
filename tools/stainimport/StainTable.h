// Reading tables of measured stains: a stain table in metres (x, y, width,
// length, gamma, optional alpha, surface, id, volume) or an ImageJ result
// table (X, Y, Major, Minor, Angle in pixels and degrees), columns found by
// their header names without regard to case (sim/StainTableColumns.h).
//
// Units after reading: metres on the surface's frame, along RIGHT and UP;
// angles in degrees; volumes in microlitres.
#pragma once

#include <string>
#include <vector>

namespace stainimport {

enum class TableKind {
    Stains, // x, y, width, length in metres, gamma the direction of travel
    ImageJ, // X, Y, Major, Minor in pixels with Y downward, Angle the axis in [0, 180]
};

// One usable row of a table.
struct MeasuredStain {
    int line = 0;            // line of the table, from 1
    std::string id;          // the id column's text; empty without one
    int surface = 0;         // index into TableSettings::surfaceNames
    double x = 0.0;          // m along RIGHT
    double y = 0.0;          // m along UP
    double width = 0.0;      // m, > 0
    double length = 0.0;     // m, >= width
    double alphaDegrees = 0.0;      // impact angle in (0, 90]: the alpha column or asin(width / length)
    double gammaDegrees = 0.0;      // direction of travel (ImageJ: of the axis), counter-clockwise from RIGHT
    double volumeMicrolitres = 0.0; // the drop's volume; 0 when none is known
    double solidity = -1.0;         // (0, 1], the solidity column's; -1 when the table has none
};

struct TableSettings {
    std::vector<std::string> surfaceNames; // the surfaces a row may name; rows without one take the first
    double unitsPerMetre = 0.0;            // ImageJ tables: pixels (or calibrated units) per metre, > 0
    bool volumeNeeded = false;             // every row needs a drop volume (NFIX output)
    double dropVolumeMicrolitres = 0.0;    // > 0: the volume of rows that give none
    bool decimalComma = false;             // numbers are written with a decimal comma ("0,5")
};

struct StainTable {
    TableKind kind = TableKind::Stains;
    std::vector<MeasuredStain> stains;  // the usable rows, in table order
    std::vector<std::string> messages;  // "TABLE:LINE: reason", one per skipped row, in table order
    std::vector<std::string> notes;     // "TABLE:LINE: note" on rows that are still read (extra cells, once)
    std::string error;                  // "TABLE:LINE: reason" when no row can be read at all, else empty
};

// The kind of table by its header, the first line that is neither empty nor a
// "#" comment: ImageJ when it has a "Major" column. Stains for an empty text.
TableKind tableKindOf(const std::string& text);

// Whether the header has a column of that name (compared without regard to case).
bool tableHasColumn(const std::string& text, const char* name);

// Reads every row below the header. A row with a missing cell, an empty or
// unreadable number (a hint when it reads with a decimal comma), a length
// beyond single precision's range, a width of 0 or less, a width greater than
// its length, an angle out of range (alpha (0, 90], gamma [-360, 360], Angle
// [0, 180], solidity (0, 1]), an unknown surface or a needed volume that is missing or not
// above 0 is skipped with a message; cells quoted in messages are short,
// escaped excerpts (io/ShownText.h). A row with more cells than the header
// is read and noted once. Empty rows and "#" comments are passed over
// silently. Fields are separated by tabs when the header holds one, else by
// commas, else by semicolons, except inside double quotes; spaces around a
// field and double quotes around it are not part of it. With
// `settings.decimalComma` commas in numbers are decimal points (and a table
// separated by commas is refused). A header that names a column it reads
// twice gives `error`.
// ImageJ rows become metres through `settings.unitsPerMetre`, their Y turned
// upward (y = -Y / scale). A table without a header or without one of its
// kind's columns gives `error` and no stains.
StainTable readStainTable(const std::string& text, const std::string& tableName, const TableSettings& settings);

} // namespace stainimport
