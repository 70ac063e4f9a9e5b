/*
 * Turns the text of a table into stains in metres. readStainTable splits it into lines, takes the
 * first that is neither blank nor a comment as the header, and settles from it the kind, the
 * separator and the column positions; a fault there stops the reading with table.error. Each later
 * row goes through stainOfRow, which reads its numbers, checks them in the table's own units and
 * only then converts. A bad row costs only itself and leaves one message. Lines keep their
 * position in the text throughout, since it becomes the line number in messages.
 */
#include "tools/stainimport/StainTable.h"

#include "io/ShownText.h"
#include "sim/CommandText.h"
#include "sim/StainTableColumns.h"

#include <osg/Math>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace stainimport {
namespace {

namespace c = stainsim::columns;

constexpr double kMaxGammaDegrees = 360.0;
constexpr double kMaxImageJAngleDegrees = 180.0;
constexpr double kMaxAlphaDegrees = 90.0;
constexpr size_t kShownNameCharacters = 200; // of the table's name in a message

double degrees(double radians) { return radians * 180.0 / osg::PI; }

std::string lowerCase(std::string text)
{
    // tolower is undefined for most negative values, and a UTF-8 byte in a plain char can be one;
    // hence the cast to unsigned char.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto isSpace = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    // base() of the reverse iterator is the position just after the last character kept. In a text
    // of spaces only, first is the end and last the beginning, so the test below gives an empty
    // string.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

// A field without the spaces around it and without enclosing double quotes
// (a doubled quote inside them stands for one).
std::string fieldText(const std::string& raw)
{
    std::string text = trimmed(raw);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
    std::string unquoted;
    for (size_t k = 1; k + 1 < text.size(); ++k) {
        unquoted += text[k];
        // Skips the second quote of a pair: "a""b" in the file becomes a"b.
        if (text[k] == '"' && text[k + 1] == '"') ++k;
    }
    return unquoted;
}

// The fields of a line, split at every separator outside double quotes, so
// that a quoted cell may hold the separator ("a,b" is one cell).
std::vector<std::string> splitFields(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        // A doubled quote flips the state twice and so leaves it unchanged. A quote never closed
        // makes the rest of the line one cell.
        if (line[at] == '"') quoted = !quoted;
        if (quoted || line[at] != separator) continue;
        fields.push_back(fieldText(line.substr(start, at - start)));
        start = at + 1;
    }
    // The last field has no separator after it; "1,2," yields a third, empty one, and an empty
    // line one empty field.
    fields.push_back(fieldText(line.substr(start)));
    return fields;
}

// A cell, a name or a header as a message quotes it.
std::string quoted(const std::string& text) { return "'" + stain::quotedExcerpt(text) + "'"; }

// Decided on the header alone, so decimal commas in the rows do not mislead it. A tab wins over a
// comma and a comma over a semicolon; a header with none of them gets the comma.
char separatorOf(const std::string& header)
{
    if (header.find('\t') != std::string::npos) return '\t';
    if (header.find(',') != std::string::npos) return ',';
    if (header.find(';') != std::string::npos) return ';';
    return ',';
}

// The lines of a text, without their line breaks (LF or CR LF).
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // A UTF-8 byte-order mark would otherwise stick to the first column's name, which would then
    // match nothing.
    if (!lines.empty() && lines.front().compare(0, 3, "\xEF\xBB\xBF") == 0) lines.front().erase(0, 3);
    return lines;
}

bool isSkippedLine(const std::string& line)
{
    const std::string text = trimmed(line);
    return text.empty() || text[0] == '#';
}

// Index of the header line, or the count of lines when there is none.
size_t headerIndex(const std::vector<std::string>& lines)
{
    size_t k = 0;
    while (k < lines.size() && isSkippedLine(lines[k])) ++k;
    return k;
}

// Where each column of interest is, by its name in lower case; the header's
// own spelling for messages.
struct Column {
    int index = -1;
    std::string name;
    bool present() const { return index >= 0; }
};

// For an ImageJ table width, length and gamma stand for its Minor, Major and Angle columns, so the
// code that reads the rows works on both kinds.
struct Columns {
    Column x, y, width, length, gamma, alpha, surface, id, volume, solidity;
};

// A column of interest named more than once: the name and the two 1-based
// positions; empty name when there is none.
struct Duplicate {
    std::string name;
    size_t first = 0;
    size_t second = 0;
};

// findColumn takes the first match without a word, so readStainTable calls this before it.
// Positions count from 1, which leaves 0 to mean not seen yet: the header x, y, X gives X, 1 and
// 3.
Duplicate duplicateColumn(const std::vector<std::string>& header, TableKind kind)
{
    const bool imageJ = kind == TableKind::ImageJ;
    const char* const names[] = {c::kX,
                                 c::kY,
                                 imageJ ? c::kImageJMinor : c::kWidth,
                                 imageJ ? c::kImageJMajor : c::kLength,
                                 imageJ ? c::kImageJAngle : c::kGamma,
                                 c::kAlpha,
                                 c::kSurface,
                                 c::kId,
                                 c::kVolume};
    for (const char* name : names) {
        const std::string wanted = lowerCase(name);
        size_t first = 0;
        for (size_t k = 0; k < header.size(); ++k) {
            if (lowerCase(header[k]) != wanted) continue;
            if (first > 0) return {header[k], first, k + 1};
            first = k + 1;
        }
    }
    return {};
}

// An absent column keeps the wanted name, so that a message can still say what is missing.
Column findColumn(const std::vector<std::string>& header, const char* name)
{
    const std::string wanted = lowerCase(name);
    for (size_t k = 0; k < header.size(); ++k)
        if (lowerCase(header[k]) == wanted) return Column{static_cast<int>(k), header[k]};
    return Column{-1, name};
}

Columns findColumns(const std::vector<std::string>& header, TableKind kind)
{
    const bool imageJ = kind == TableKind::ImageJ;
    Columns found;
    found.x = findColumn(header, c::kX);
    found.y = findColumn(header, c::kY);
    found.width = findColumn(header, imageJ ? c::kImageJMinor : c::kWidth);
    found.length = findColumn(header, imageJ ? c::kImageJMajor : c::kLength);
    found.gamma = findColumn(header, imageJ ? c::kImageJAngle : c::kGamma);
    found.alpha = findColumn(header, c::kAlpha);
    found.surface = findColumn(header, c::kSurface);
    found.id = findColumn(header, c::kId);
    found.volume = findColumn(header, c::kVolume);
    found.solidity = findColumn(header, c::kSolidity);
    return found;
}

// The first of the kind's columns that the header lacks, or null.
const Column* missingColumn(const Columns& columns)
{
    // Only these five are required; alpha, surface, id, volume and solidity may be absent.
    for (const Column* column : {&columns.x, &columns.y, &columns.width, &columns.length, &columns.gamma})
        if (!column->present()) return column;
    return nullptr;
}

// A column the header lacks and a row too short for it both give "". Where the difference matters,
// RowReader::number looks at the index again.
std::string cellOf(const std::vector<std::string>& fields, const Column& column)
{
    if (!column.present() || column.index >= static_cast<int>(fields.size())) return "";
    return fields[static_cast<size_t>(column.index)];
}

std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A number as a stain table writes it; with `decimalComma`, a comma stands
// for the decimal point.
bool parseCell(std::string cell, bool decimalComma, double& value)
{
    // Turns "0,5" into "0.5"; the cell is taken by value so that the caller's text stays as
    // written for messages.
    if (decimalComma) std::replace(cell.begin(), cell.end(), ',', '.');
    return stainsim::parseNumber(cell, value);
}

// Reads the numbers of one row; each reading fails with the reason of its row.
class RowReader {
public:
    // Keeps a reference to `fields`, which must outlive the reader.
    RowReader(const std::vector<std::string>& fields, size_t headerCells, bool decimalComma)
        : fields_(fields), headerCells_(headerCells), decimalComma_(decimalComma)
    {
    }

    // The column's number; empty with `reason` set when it is missing or unreadable.
    std::optional<double> number(const Column& column)
    {
        const std::string cell = cellOf(fields_, column);
        double value = 0.0;
        if (parseCell(cell, decimalComma_, value)) return value;
        // The cause is looked for only after the parsing failed: a row too short, an empty cell,
        // or text that is no number.
        if (column.index >= static_cast<int>(fields_.size())) {
            reason = "no cell for '" + column.name + "' (column " + std::to_string(column.index + 1) + "): the row has " +
                     cellCount(fields_.size()) + ", the header " + std::to_string(headerCells_);
        } else if (cell.empty()) {
            reason = "empty cell in column '" + column.name + "'";
        } else {
            reason = quoted(cell) + " in column '" + column.name + "' is not a number";
            // A second try with commas as decimal points, only to see whether the hint fits; its
            // value is not returned.
            if (!decimalComma_ && parseCell(cell, true, value)) reason += " (decimal commas? give --decimal-comma)";
        }
        return std::nullopt;
    }
    // An optional column's number: `fallback` when the cell is empty or absent.
    std::optional<double> numberOr(const Column& column, double fallback)
    {
        // Only an empty or absent cell gets the fallback. One with unreadable text still fails,
        // and with it the row.
        if (cellOf(fields_, column).empty()) return fallback;
        return number(column);
    }
    std::string text(const Column& column) const { return cellOf(fields_, column); }

    std::string reason;

private:
    static std::string cellCount(size_t count) { return std::to_string(count) + (count == 1 ? " cell" : " cells"); }

    const std::vector<std::string>& fields_;
    size_t headerCells_;
    bool decimalComma_;
};

// The surface a row names; -1 with `reason` when the name is unknown.
int surfaceIndex(const std::string& name, const std::vector<std::string>& names, std::string& reason)
{
    // A row without a surface lies on the first one, so the caller must supply at least one
    // surface. Other names must match exactly, case included.
    if (name.empty()) return 0;
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k] == name) return static_cast<int>(k);
    reason = "unknown surface " + quoted(name);
    return -1;
}

// A value outside [low, high] (or (low, high] when the low end is open): the reason, else "".
std::string rangeProblem(const Column& column, double value, double low, double high, bool openLow)
{
    // With an open low end the limit itself is refused: 0 in (0, 90] is out of range, while 0 in
    // [0, 180] passes.
    const bool below = openLow ? !(value > low) : value < low;
    if (!below && !(value > high)) return "";
    return "'" + column.name + "' " + numberText(value) + " is out of range " + (openLow ? "(" : "[") +
           numberText(low) + ", " + numberText(high) + "]";
}

// The numbers of one row, in its table's units.
struct RowNumbers {
    double x = 0.0, y = 0.0, width = 0.0, length = 0.0, gamma = 0.0;
    double alpha = 0.0;  // degrees; 0 when the row gives none
    double volume = 0.0; // µL; the fallback when the row gives none
    double solidity = -1.0; // -1 when the row gives none
    // The given flags tell a number written in the row from a fallback of the same value.
    bool givenAlpha = false;
    bool givenSolidity = false;
    bool givenVolume = false;
};

// Reads the row's numbers column by column; empty, with the reason of the
// first that is missing or unreadable, when one is.
std::optional<RowNumbers> readRowNumbers(RowReader& row, const Columns& columns, double fallbackVolume)
{
    RowNumbers numbers;
    const std::pair<const Column*, double*> required[] = {
        {&columns.x, &numbers.x},         {&columns.y, &numbers.y},          {&columns.width, &numbers.width},
        {&columns.length, &numbers.length}, {&columns.gamma, &numbers.gamma},
    };
    for (const auto& [column, value] : required) {
        const std::optional<double> read = row.number(*column);
        if (!read) return std::nullopt;
        *value = *read;
    }
    const std::optional<double> alpha = row.numberOr(columns.alpha, 0.0);
    // Read only when alpha was readable, so that a later failure cannot overwrite its reason; the
    // one test below then covers both.
    const std::optional<double> volume = alpha ? row.numberOr(columns.volume, fallbackVolume) : std::nullopt;
    if (!volume) return std::nullopt;
    const std::optional<double> solidity = row.numberOr(columns.solidity, -1.0);
    if (!solidity) return std::nullopt;
    numbers.solidity = *solidity;
    numbers.givenSolidity = !row.text(columns.solidity).empty();
    numbers.alpha = *alpha;
    numbers.volume = *volume;
    numbers.givenAlpha = !row.text(columns.alpha).empty();
    numbers.givenVolume = !row.text(columns.volume).empty();
    return numbers;
}

// A length the stain files can hold: within single precision's range.
std::string floatRangeProblem(const Column& column, double value)
{
    if (std::fabs(value) <= FLT_MAX) return "";
    return "'" + column.name + "' " + numberText(value) + " is beyond the range a stain file holds (" +
           numberText(FLT_MAX) + " at most)";
}

// Why a row's numbers are no measurement of a stain, or "" when they are.
std::string measurementProblem(const RowNumbers& n, const Columns& columns, TableKind kind, bool volumeNeeded)
{
    for (const auto& [column, value] : {std::pair{&columns.x, n.x}, std::pair{&columns.y, n.y},
                                        std::pair{&columns.width, n.width}, std::pair{&columns.length, n.length}}) {
        const std::string problem = floatRangeProblem(*column, value);
        if (!problem.empty()) return problem;
    }
    // With the next test this ensures 0 < width <= length, which the division and the arcsine in
    // stainOfRow rely on.
    if (!(n.width > 0.0)) return "'" + columns.width.name + "' must be above 0";
    if (n.width > n.length) return "'" + columns.width.name + "' is greater than '" + columns.length.name + "'";
    // Tested only when given: the fallback of 0 stands for no angle and would fall outside the
    // open range.
    std::string problem = n.givenAlpha ? rangeProblem(columns.alpha, n.alpha, 0.0, kMaxAlphaDegrees, true) : "";
    if (!problem.empty()) return problem;
    problem = kind == TableKind::ImageJ
                  ? rangeProblem(columns.gamma, n.gamma, 0.0, kMaxImageJAngleDegrees, false)
                  : rangeProblem(columns.gamma, n.gamma, -kMaxGammaDegrees, kMaxGammaDegrees, false);
    if (!problem.empty()) return problem;
    // A volume written as 0 or less is refused whatever the output format; a missing one matters
    // only under volumeNeeded below.
    if (n.givenVolume && !(n.volume > 0.0)) return "'" + columns.volume.name + "' must be above 0";
    if (n.givenSolidity) {
        problem = rangeProblem(columns.solidity, n.solidity, 0.0, 1.0, true);
        if (!problem.empty()) return problem;
    }
    if (volumeNeeded && !(n.volume > 0.0))
        return "no drop volume: give a '" + std::string(c::kVolume) + "' column or --drop-volume";
    return "";
}

// One row as a stain in metres, or empty with `reason` saying why it cannot be used.
std::optional<MeasuredStain> stainOfRow(const std::vector<std::string>& fields, size_t headerCells,
                                        const Columns& columns, TableKind kind, const TableSettings& settings,
                                        std::string& reason)
{
    RowReader row(fields, headerCells, settings.decimalComma);
    MeasuredStain stain;
    stain.id = row.text(columns.id);
    // Read before the numbers, so an unknown surface is the reason reported for a row that has
    // other faults too.
    stain.surface = surfaceIndex(row.text(columns.surface), settings.surfaceNames, reason);
    if (stain.surface < 0) return std::nullopt;
    const std::optional<RowNumbers> numbers = readRowNumbers(row, columns, settings.dropVolumeMicrolitres);
    if (!numbers) {
        reason = row.reason;
        return std::nullopt;
    }
    // An empty result also clears `reason`, which is then the sign of a usable row.
    reason = measurementProblem(*numbers, columns, kind, settings.volumeNeeded);
    if (!reason.empty()) return std::nullopt;

    const bool imageJ = kind == TableKind::ImageJ;
    // Stain tables are in metres already. For ImageJ, 250 pixels at 5000 per metre are 0.05 m.
    const double scale = imageJ ? settings.unitsPerMetre : 1.0;
    stain.x = numbers->x / scale;
    // Image rows count downwards, so the sign is turned to make y grow upwards: 100 pixels down at
    // that scale become -0.02 m.
    stain.y = imageJ ? -numbers->y / scale : numbers->y;
    stain.width = numbers->width / scale;
    stain.length = numbers->length / scale;
    stain.gammaDegrees = numbers->gamma;
    // sin alpha = width / length: 2 by 4 gives 30 degrees. The unit cancels, so pixels serve as
    // well as metres, and min() keeps the ratio within what asin accepts.
    stain.alphaDegrees =
        numbers->givenAlpha ? numbers->alpha : degrees(std::asin(std::min(1.0, numbers->width / numbers->length)));
    stain.volumeMicrolitres = numbers->volume > 0.0 ? numbers->volume : 0.0;
    stain.solidity = numbers->givenSolidity ? numbers->solidity : -1.0;
    return stain;
}

std::string located(const std::string& tableName, size_t lineIndex, const std::string& reason)
{
    return stain::quotedExcerpt(tableName, kShownNameCharacters) + ":" + std::to_string(lineIndex + 1) + ": " + reason;
}

} // namespace

// Looks at the header line only and gives false for a text without one.
bool tableHasColumn(const std::string& text, const char* name)
{
    const std::vector<std::string> lines = linesOf(text);
    const size_t header = headerIndex(lines);
    if (header == lines.size()) return false;
    return findColumn(splitFields(lines[header], separatorOf(lines[header])), name).present();
}

// One column name decides. A text without a header counts as a stain table, and readStainTable
// then reports the missing header.
TableKind tableKindOf(const std::string& text)
{
    return tableHasColumn(text, c::kImageJMajor) ? TableKind::ImageJ : TableKind::Stains;
}

// Three outcomes are kept apart: `error` means no row was read, `messages` holds one line per row
// left out, and `notes` holds remarks that cost no row. The caller counts `messages`, so a remark
// placed there would show up as a skipped row.
StainTable readStainTable(const std::string& text, const std::string& tableName, const TableSettings& settings)
{
    StainTable table;
    table.kind = tableKindOf(text);
    const std::vector<std::string> lines = linesOf(text);
    const size_t header = headerIndex(lines);
    if (header == lines.size()) {
        table.error = tableName + ":1: no header line naming the columns";
        return table;
    }
    // stainOfRow divides by this scale, so a value that is not above 0 must not get past here.
    if (table.kind == TableKind::ImageJ && !(settings.unitsPerMetre > 0.0)) {
        table.error = located(tableName, header, "an ImageJ table (X, Y, Major, Minor, Angle) needs --scale PX_PER_M");
        return table;
    }
    const char separator = separatorOf(lines[header]);
    // With commas as separators an unquoted "1,5" would be two cells before parseCell could see a
    // decimal comma.
    if (settings.decimalComma && separator == ',') {
        table.error = located(tableName, header, "--decimal-comma needs a table whose fields are separated by tabs or "
                                                 "semicolons, not commas");
        return table;
    }
    const std::vector<std::string> headerCells = splitFields(lines[header], separator);
    const Duplicate duplicate = duplicateColumn(headerCells, table.kind);
    if (!duplicate.name.empty()) {
        table.error = located(tableName, header, "column " + quoted(duplicate.name) + " is named twice (columns " +
                                                     std::to_string(duplicate.first) + " and " +
                                                     std::to_string(duplicate.second) + "): which one to read is not clear");
        return table;
    }
    const Columns columns = findColumns(headerCells, table.kind);
    if (const Column* missing = missingColumn(columns)) {
        const char* kinds = table.kind == TableKind::ImageJ ? "an ImageJ table has X, Y, Major, Minor, Angle"
                                                            : "a stain table has x, y, width, length, gamma";
        table.error = located(tableName, header, "no column '" + missing->name + "' (" + kinds + ")");
        return table;
    }
    bool extraCellsNoted = false;
    for (size_t k = header + 1; k < lines.size(); ++k) {
        if (isSkippedLine(lines[k])) continue;
        const std::vector<std::string> fields = splitFields(lines[k], separator);
        // Extra cells do not cost the row; a short row is judged cell by cell in RowReader and may
        // pass if only optional cells are missing.
        if (fields.size() > headerCells.size() && !extraCellsNoted) {
            extraCellsNoted = true;
            table.notes.push_back(located(tableName, k, "the row has " + std::to_string(fields.size()) +
                                                            " cells, the header " +
                                                            std::to_string(headerCells.size()) +
                                                            ": cells beyond the header are not read (said once, for "
                                                            "the first such row)"));
        }
        std::string reason;
        std::optional<MeasuredStain> stain = stainOfRow(fields, headerCells.size(), columns, table.kind, settings, reason);
        if (!stain) {
            table.messages.push_back(located(tableName, k, reason));
            continue;
        }
        // k counts from 0 and includes blank and comment lines, so k + 1 is the line an editor
        // shows.
        stain->line = static_cast<int>(k + 1);
        table.stains.push_back(*stain);
    }
    return table;
}

} // namespace stainimport
