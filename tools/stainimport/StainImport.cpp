/*
 * A measured table becomes a stain file in one pass: read the text, find its kind, check the
 * options against that kind, parse the rows, choose directions where only axes are known, convert
 * to records and write. Each stage returns an exit status at its first failure, and the output
 * path is not touched until the final write. Surfaces are passed along as indices into
 * options.surfaces, so that list's order must stay the same throughout.
 */
#include "tools/stainimport/StainImport.h"

#include "tools/stainimport/Directionality.h"
#include "tools/stainimport/ReplacingWrite.h"
#include "tools/stainimport/StainRecords.h"
#include "tools/stainimport/StainTable.h"
#include "tools/stainsim/StainFileWriter.h"
#include "tools/stainsim/StainTableColumns.h"

#include <fstream>
#include <sstream>

namespace stainimport {
namespace {

constexpr double kDxfLeadLength = 0.1; // m, first polyline vertex back along the flight

// An empty file counts as read and gives an empty text: inserting an empty buffer sets the fail
// bit of content, which is not tested. Binary mode keeps line endings as they are in the file.
bool readWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return !file.bad();
}

// Why the options do not fit a table of this kind, or "".
std::string usageProblem(const ImportOptions& options, const std::string& text, TableKind kind)
{
    // These checks need the table's kind or its header, so they cannot be made while the command
    // line is parsed. The first that applies is reported.
    const std::string& table = options.tablePath;
    if (kind == TableKind::ImageJ && options.unitsPerMetre == 0.0)
        return table + " is an ImageJ table (X, Y, Major, Minor, Angle in pixels): give --scale PX_PER_M";
    if (kind == TableKind::Stains && options.unitsPerMetre != 0.0)
        return "--scale is for ImageJ tables; " + table + " is a stain table in metres";
    // A volume column in the header is enough here, whatever its rows hold; settingsOf passes on
    // that volumes are needed for the individual rows.
    const bool volumes = options.dropVolumeMicrolitres > 0.0 || tableHasColumn(text, stainsim::columns::kVolume);
    if (options.format == OutputFormat::Nfix && !volumes)
        return "an NFIX file needs drop volumes: give --drop-volume MICROLITRES or a volume column";
    return "";
}

TableSettings settingsOf(const ImportOptions& options)
{
    TableSettings settings;
    // Keeps the order of options.surfaces, so that a stain's surface index fits both lists.
    for (const stainsim::SurfaceFrame& frame : options.surfaces) settings.surfaceNames.push_back(frame.name);
    settings.unitsPerMetre = options.unitsPerMetre;
    settings.volumeNeeded = options.format == OutputFormat::Nfix;
    settings.dropVolumeMicrolitres = options.dropVolumeMicrolitres;
    return settings;
}

// Gives "t.csv:12 (id A3)", or "t.csv:12" for a row without an id.
std::string rowName(const std::string& table, const MeasuredStain& stain)
{
    std::string name = table + ":" + std::to_string(stain.line);
    if (!stain.id.empty()) name += " (id " + stain.id + ")";
    return name;
}

// Expects stains whose directions are already resolved, because the gamma printed for a close
// choice is the chosen one. Results go to out, surfaces without a convergence point to err.
void reportDirections(const ImportOptions& options, const std::vector<SurfaceDirections>& surfaces,
                      const std::vector<MeasuredStain>& stains, std::FILE* out, std::FILE* err)
{
    for (const SurfaceDirections& surface : surfaces) {
        const std::string& name = options.surfaces[static_cast<size_t>(surface.surface)].name;
        if (!surface.convergence.found) {
            std::fprintf(err,
                         "stainimport: %s: the axes of its %d stains have no area of convergence (fewer than two, or "
                         "parallel): their directions are kept as the table gives them\n",
                         name.c_str(), surface.stainCount);
            continue;
        }
        const osg::Vec2d& at = surface.convergence.point;
        const osg::Vec3d room =
            stainsim::pointOnSurface(options.surfaces[static_cast<size_t>(surface.surface)], at.x(), at.y());
        std::fprintf(out,
                     "%s: area of convergence at (%.3f, %.3f) m on the surface, (%.3f, %.3f, %.3f) m in the room; "
                     "%d stains, %zu close choices\n",
                     name.c_str(), at.x(), at.y(), room.x(), room.y(), room.z(), surface.stainCount,
                     surface.closeChoices.size());
        // These indices count through the stains of the whole table, not those of this surface.
        for (size_t index : surface.closeChoices)
            std::fprintf(out, "  close choice: %s travels at gamma=%.1f degrees\n",
                         rowName(options.tablePath, stains[index]).c_str(), stains[index].gammaDegrees);
    }
}

bool writeStainFile(const ImportOptions& options, const std::vector<stainsim::Stain>& records)
{
    // The writers must use the path they are handed, not options.outputPath: that temporary file
    // is what gets renamed onto the output. Its name ends in ".tmp.PID.N", so the format has to
    // come from the options.
    return writeReplacing(options.outputPath, [&](const std::string& path) {
        switch (options.format) {
        case OutputFormat::Nfix: return stainsim::writeNfix(path, records, "measured stains");
        case OutputFormat::Nfi: return stainsim::writeNfi(path, records);
        case OutputFormat::Dxf: return stainsim::writeDxf(path, records, kDxfLeadLength);
        }
        // Reached only if format holds none of the three values; false makes writeReplacing remove
        // the temporary file.
        return false;
    });
}

// An explicit option overrides the table's kind: an ImageJ table is in axis mode by default, but
// not with --directionality travel.
bool isAxisMode(Directionality directionality, TableKind kind)
{
    if (directionality == Directionality::ByTable) return kind == TableKind::ImageJ;
    return directionality == Directionality::Axis;
}

} // namespace

int runStainImport(const ImportOptions& options, std::FILE* out, std::FILE* err)
{
    std::string text;
    if (!readWholeFile(options.tablePath, text)) {
        std::fprintf(err, "stainimport: cannot read %s\n", options.tablePath.c_str());
        return kExitFailed;
    }
    const TableKind kind = tableKindOf(text);
    const std::string problem = usageProblem(options, text, kind);
    if (!problem.empty()) {
        std::fprintf(err, "stainimport: %s (see --help)\n", problem.c_str());
        return kExitUsage;
    }
    // Not const, because resolveAxisDirections rewrites the gammas in place.
    StainTable table = readStainTable(text, options.tablePath, settingsOf(options));
    // Printed before the error check, so messages about rows are seen even when the table as a
    // whole fails.
    for (const std::string& message : table.messages) std::fprintf(err, "%s\n", message.c_str());
    if (!table.error.empty()) {
        std::fprintf(err, "%s\n", table.error.c_str());
        return kExitFailed;
    }
    if (table.stains.empty()) {
        std::fprintf(err, "stainimport: %s: no usable row, %s not written\n", options.tablePath.c_str(),
                     options.outputPath.c_str());
        return kExitFailed;
    }
    if (isAxisMode(options.directionality, kind)) {
        const int surfaceCount = static_cast<int>(options.surfaces.size());
        // Passing table.stains twice is sound in either order of evaluation: the last use is a
        // reference, read inside reportDirections after the directions have been resolved.
        reportDirections(options, resolveAxisDirections(table.stains, surfaceCount), table.stains, out, err);
    }
    // Has to follow the choice of directions, or the records would be built from the unresolved
    // axes.
    const std::vector<stainsim::Stain> records = stainRecordsOf(table.stains, options.surfaces, options.speed);
    if (!writeStainFile(options, records)) {
        std::fprintf(err, "stainimport: cannot write %s\n", options.outputPath.c_str());
        return kExitFailed;
    }
    // The skipped count is the number of messages, so each message must stand for exactly one
    // skipped row.
    std::fprintf(out, "%s: %zu stains from %s, %zu rows skipped\n", options.outputPath.c_str(), records.size(),
                 options.tablePath.c_str(), table.messages.size());
    return 0;
}

} // namespace stainimport
