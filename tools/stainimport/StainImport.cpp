/*
 * Carries one import from the table to the stain file, driven by runStainImport. The whole table
 * is loaded as text, its kind is read from the header, and the options are checked against both
 * before any row is parsed. The rows then live in one vector, table.stains, which is thinned by
 * place in the room and by selection and given directions before it becomes output records. That
 * order matters: close choices are indices into this vector, and the records take their angles
 * from the directions settled in it. A step that fails ends the run with an exit status and a line
 * on `err`.
 */
#include "tools/stainimport/StainImport.h"

#include "tools/stainimport/Directionality.h"
#include "tools/stainimport/ReplacingWrite.h"
#include "tools/stainimport/StainSelection.h"
#include "tools/stainimport/StainRecords.h"
#include "tools/stainimport/StainTable.h"
#include "sim/StainFileWriter.h"
#include "sim/StainTableColumns.h"

#include "io/ShownText.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace stainimport {
namespace {

constexpr double kDxfLeadLength = 0.1; // m, first polyline vertex back along the flight
constexpr size_t kMaxTableLineBytes = 1 << 20; // a line of a table, at most (1 MiB)
constexpr size_t kReadChunkBytes = 1 << 16;

std::string shownPath(const std::string& path) { return stain::quotedExcerpt(path, 200); }

// "1 stain", "2 stains".
std::string counted(size_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Whether the text starts as UTF-16 does: a byte-order mark, or a zero byte
// beside each of the first characters.
bool looksLikeUtf16(const std::string& text)
{
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) return true;
    // Catches UTF-16 without a byte-order mark: "x," is 78 00 2C 00 in little-endian order, with
    // zeros at 1 and 3, and 00 78 00 2C in big-endian order, with zeros at 0 and 2.
    return text.size() >= 4 && ((text[1] == '\0' && text[3] == '\0') || (text[0] == '\0' && text[2] == '\0'));
}

// Reads the table at `path` into `text`; false with `problem` saying why
// there is no table to read: a directory, a file that cannot be read, an
// empty file, UTF-16 text, or a line longer than kMaxTableLineBytes (such as
// /dev/zero gives), which no table of stains has.
bool readTable(const std::string& path, std::string& text, std::string& problem)
{
    std::error_code ignored;
    // On POSIX systems a directory can be opened for reading and fails only at the first read, so
    // it is asked about first. An error of the query itself counts as "not a directory" and is
    // left for the open below to report.
    if (std::filesystem::is_directory(path, ignored)) {
        problem = shownPath(path) + " is a directory, not a table";
        return false;
    }
    // The stream need not set errno when it fails to open; clearing it keeps an older call's error
    // out of the message.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = "cannot read " + shownPath(path) + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    size_t lineBytes = 0;
    int line = 1;
    char chunk[kReadChunkBytes];
    // The last chunk is usually short: read() then reports failure although gcount() bytes
    // arrived, and the second test lets them through. The next read() delivers nothing and ends
    // the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        const size_t count = static_cast<size_t>(file.gcount());
        for (size_t k = 0; k < count; ++k) {
            if (chunk[k] == '\n') {
                lineBytes = 0;
                ++line;
            } else if (++lineBytes > kMaxTableLineBytes) {
                // 1048576 bytes without a line break still pass, the next one fails. Stopping here
                // bounds the memory used on endless input, since the text holds only the chunks
                // already finished.
                problem = shownPath(path) + ":" + std::to_string(line) + ": a line longer than " +
                          std::to_string(kMaxTableLineBytes) + " bytes: not a table of stains";
                return false;
            }
        }
        text.append(chunk, count);
    }
    if (file.bad()) {
        problem = "cannot read " + shownPath(path);
        return false;
    }
    if (text.empty()) {
        problem = shownPath(path) + ": the table is empty";
        return false;
    }
    if (looksLikeUtf16(text)) {
        problem = shownPath(path) + ": the table is UTF-16 text: save it as UTF-8 (or plain ASCII) and import it again";
        return false;
    }
    return true;
}

// Leaves out the stains whose place in the room lies beyond single
// precision's range (a huge origin, or x and y that add up past it), each with
// a message with its line.
void dropStainsBeyondRange(const ImportOptions& options, StainTable& table)
{
    std::vector<MeasuredStain> kept;
    for (const MeasuredStain& stain : table.stains) {
        // The surface index comes from settingsOf's name list, which has the order of
        // options.surfaces, so it can be used here directly.
        const osg::Vec3d room =
            stainsim::pointOnSurface(options.surfaces[static_cast<size_t>(stain.surface)], stain.x, stain.y);
        // A NaN fails these comparisons too, so it is dropped like an infinity.
        if (std::fabs(room.x()) <= FLT_MAX && std::fabs(room.y()) <= FLT_MAX && std::fabs(room.z()) <= FLT_MAX) {
            kept.push_back(stain);
            continue;
        }
        // These messages follow those of readStainTable, so the list need not be in line order,
        // and they count as skipped rows in the summary.
        table.messages.push_back(shownPath(options.tablePath) + ":" + std::to_string(stain.line) +
                                 ": the stain's place in the room is beyond the range a stain file holds");
    }
    table.stains = std::move(kept);
}

// Why the options do not fit a table of this kind, or "".
std::string usageProblem(const ImportOptions& options, const std::string& text, TableKind kind)
{
    const std::string& table = options.tablePath;
    if (kind == TableKind::ImageJ && options.unitsPerMetre == 0.0)
        return table + " is an ImageJ table (X, Y, Major, Minor, Angle in pixels): give --scale PX_PER_M";
    if (kind == TableKind::Stains && options.unitsPerMetre != 0.0)
        return "--scale is for ImageJ tables; " + table + " is a stain table in metres";
    // One volume for all drops or a volume column is enough here; single cells are not looked at.
    // A row whose cell is empty and has no fallback is refused later by measurementProblem, at the
    // cost of that row only.
    const bool volumes = options.dropVolumeMicrolitres > 0.0 || tableHasColumn(text, stainsim::columns::kVolume);
    if (options.format == OutputFormat::Nfix && !volumes)
        return "an NFIX file needs drop volumes: give --drop-volume MICROLITRES or a volume column";
    if (options.selection.minSolidity >= 0.0 && !tableHasColumn(text, stainsim::columns::kSolidity))
        return "--select min-solidity needs a solidity column, which " + table + " does not have";
    return "";
}

// surfaceNames must keep the order of options.surfaces: readStainTable returns a position in it as
// the stain's surface, and that number indexes options.surfaces later.
TableSettings settingsOf(const ImportOptions& options)
{
    TableSettings settings;
    for (const stainsim::SurfaceFrame& frame : options.surfaces) settings.surfaceNames.push_back(frame.name);
    settings.unitsPerMetre = options.unitsPerMetre;
    settings.volumeNeeded = options.format == OutputFormat::Nfix;
    settings.dropVolumeMicrolitres = options.dropVolumeMicrolitres;
    settings.decimalComma = options.decimalComma;
    return settings;
}

// Gives for example "stains.csv:12 (id A7)", or "stains.csv:12" for a row without an id.
std::string rowName(const std::string& table, const MeasuredStain& stain)
{
    std::string name = table + ":" + std::to_string(stain.line);
    if (!stain.id.empty()) name += " (id " + stain.id + ")";
    return name;
}

// The close choices are positions in `stains`, so this must get the same vector, in the same
// order, as the resolving of directions had. Results go to `out`; a surface without an area of
// convergence is a remark on `err` and does not stop the run.
void reportDirections(const ImportOptions& options, const std::vector<SurfaceDirections>& surfaces,
                      const std::vector<MeasuredStain>& stains, std::FILE* out, std::FILE* err)
{
    for (const SurfaceDirections& surface : surfaces) {
        const std::string& name = options.surfaces[static_cast<size_t>(surface.surface)].name;
        if (!surface.convergence.found) {
            std::fprintf(err,
                         "stainimport: %s: the axes of its %s have no area of convergence (fewer than two, or "
                         "parallel): their directions are kept as the table gives them\n",
                         name.c_str(), counted(static_cast<size_t>(surface.stainCount), "stain").c_str());
            continue;
        }
        const osg::Vec2d& at = surface.convergence.point;
        const osg::Vec3d room =
            stainsim::pointOnSurface(options.surfaces[static_cast<size_t>(surface.surface)], at.x(), at.y());
        std::fprintf(out,
                     "%s: area of convergence at (%.3f, %.3f) m on the surface, (%.3f, %.3f, %.3f) m in the room; "
                     "%s, %s\n",
                     name.c_str(), at.x(), at.y(), room.x(), room.y(), room.z(),
                     counted(static_cast<size_t>(surface.stainCount), "stain").c_str(),
                     counted(surface.closeChoices.size(), "close choice").c_str());
        for (size_t index : surface.closeChoices)
            std::fprintf(out, "  close choice: %s travels at gamma=%.1f degrees\n",
                         rowName(options.tablePath, stains[index]).c_str(), stains[index].gammaDegrees);
    }
}

// `selection` (a summary of the rows chosen, or empty) goes into the file's
// first comment where the format has comments.
bool writeStainFile(const ImportOptions& options, const std::vector<stainsim::Stain>& records,
                    const std::string& selection)
{
    const std::string nfixOrigin = selection.empty() ? "measured stains" : "measured stains, " + selection;
    return writeReplacing(options.outputPath, [&](const std::string& path) {
        switch (options.format) {
        case OutputFormat::Nfix: return stainsim::writeNfix(path, records, nfixOrigin.c_str());
        case OutputFormat::Nfi: return stainsim::writeNfi(path, records);
        case OutputFormat::Dxf:
            return stainsim::writeDxf(path, records, kDxfLeadLength, selection.empty() ? nullptr : selection.c_str());
        }
        return false;
    });
}

// The Angle of an ImageJ ellipse, 0 to 180 degrees, gives a line and not which way along it the
// drop flew, so under ByTable these tables need the direction resolved while stain tables keep
// their gamma.
bool isAxisMode(Directionality directionality, TableKind kind)
{
    if (directionality == Directionality::ByTable) return kind == TableKind::ImageJ;
    return directionality == Directionality::Axis;
}

} // namespace

int runStainImport(const ImportOptions& options, std::FILE* out, std::FILE* err)
{
    for (const std::string& note : options.notes) std::fprintf(err, "stainimport: %s\n", note.c_str());
    std::string text;
    std::string unread;
    if (!readTable(options.tablePath, text, unread)) {
        std::fprintf(err, "stainimport: %s\n", unread.c_str());
        return kExitFailed;
    }
    const TableKind kind = tableKindOf(text);
    const std::string problem = usageProblem(options, text, kind);
    if (!problem.empty()) {
        std::fprintf(err, "stainimport: %s (see --help)\n", problem.c_str());
        return kExitUsage;
    }
    StainTable table = readStainTable(text, options.tablePath, settingsOf(options));
    // Can run before the test of table.error, since readStainTable returns no stains with an
    // error.
    dropStainsBeyondRange(options, table);
    for (const std::string& note : table.notes) std::fprintf(err, "%s\n", note.c_str());
    for (const std::string& message : table.messages) std::fprintf(err, "%s\n", message.c_str());
    if (!table.error.empty()) {
        std::fprintf(err, "%s\n", table.error.c_str());
        return kExitFailed;
    }
    if (table.stains.empty()) {
        std::fprintf(err, "stainimport: %s: no usable row, %s not written\n", shownPath(options.tablePath).c_str(),
                     shownPath(options.outputPath).c_str());
        return kExitFailed;
    }
    std::string selection;
    if (options.selection.any()) {
        // Selection comes before the directions, so rows left out have no say in where a surface's
        // axes converge.
        const SelectionSummary summary = selectStains(table.stains, options.selection);
        selection = selectionSummaryText(options.selection, summary);
        std::fprintf(out, "%s: %s\n", shownPath(options.tablePath).c_str(), selection.c_str());
        if (table.stains.empty()) {
            std::fprintf(err, "stainimport: %s: --select left no row, %s not written\n",
                         shownPath(options.tablePath).c_str(), shownPath(options.outputPath).c_str());
            return kExitFailed;
        }
    }
    if (isAxisMode(options.directionality, kind)) {
        const int surfaceCount = static_cast<int>(options.surfaces.size());
        // reportDirections takes the vector by reference and runs once the resolving has returned,
        // so it prints the resolved gamma whichever argument is evaluated first.
        reportDirections(options, resolveAxisDirections(table.stains, surfaceCount), table.stains, out, err);
    }
    const std::vector<stainsim::Stain> records = stainRecordsOf(table.stains, options.surfaces, options.speed);
    if (!writeStainFile(options, records, selection)) {
        std::fprintf(err, "stainimport: cannot write %s\n", shownPath(options.outputPath).c_str());
        return kExitFailed;
    }
    // Skipped counts the rows refused by the reader or by dropStainsBeyondRange, one message each;
    // rows left out by --select are reported on their own line above.
    std::fprintf(out, "%s: %s from %s, %s skipped\n", shownPath(options.outputPath).c_str(),
                 counted(records.size(), "stain").c_str(), shownPath(options.tablePath).c_str(),
                 counted(table.messages.size(), "row").c_str());
    return 0;
}

} // namespace stainimport
