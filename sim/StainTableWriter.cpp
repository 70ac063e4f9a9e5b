// Simulated stains written as the tables an analyst measures.
#include "sim/StainTableWriter.h"

#include "drop/ImpactSpeedSolver.h"
#include "io/ShownText.h"
#include "sim/OutputFile.h"
#include "sim/StainTableColumns.h"

#include <osg/Math>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

namespace stainsim {
namespace {

constexpr double kImageMargin = 0.05; // m, free border around the stains of an image
constexpr double kImageGrid = 0.1;    // m, the image corners lie on this grid

double radians(double degrees) { return degrees / 180.0 * osg::PI; }

// The axis angle of ImageJ's ellipse fit: γ folded into [0, 180) degrees.
double axisAngle(double gammaDegrees)
{
    // fmod keeps the sign of its first argument, hence the shift for negative results: -30 becomes
    // 150, while 135 stays and 180 becomes 0. Opposite directions of travel share one axis.
    const double folded = std::fmod(gammaDegrees, 180.0);
    return folded < 0.0 ? folded + 180.0 : folded;
}

// The top-left corner of the image of one surface's stains, in the surface's
// own coordinates (m): left of and above all of them.
osg::Vec2d imageCorner(const std::vector<Stain>& stains, int surface, const SurfaceFrame& frame)
{
    // Starting from the infinities lets the first stain of the surface replace both values,
    // wherever it lies.
    double left = std::numeric_limits<double>::infinity();
    double top = -std::numeric_limits<double>::infinity();
    for (const Stain& stain : stains) {
        if (stain.surface != surface) continue;
        const osg::Vec2d at = surfaceCoordinates(frame, stain.position);
        left = std::min(left, at.x());
        top = std::max(top, at.y());
    }
    // Still infinite means that no stain lies on this surface; the zero corner then leaves the
    // frame's origin where it is.
    if (!std::isfinite(left)) return osg::Vec2d(0.0, 0.0);
    // The margin is added before rounding outward, so rounding can only widen it. A leftmost stain
    // at 0.32 and a topmost at 1.12 give 0.27 and 1.17, hence the corner (0.2, 1.2).
    return osg::Vec2d(std::floor((left - kImageMargin) / kImageGrid) * kImageGrid,
                      std::ceil((top + kImageMargin) / kImageGrid) * kImageGrid);
}

} // namespace

TableRow tableRowOf(const Stain& stain, const std::vector<SurfaceFrame>& frames)
{
    // The surface number indexes `frames` directly, so the frames must stand in the order of the
    // pattern's surfaces, as patternFrames builds them. A stain of no surface must not come here.
    assert(stain.surface >= 0 && stain.surface < static_cast<int>(frames.size()) && "a stain of one of the frames");
    const SurfaceFrame& frame = frames[static_cast<size_t>(stain.surface)];
    TableRow row;
    row.surface = frame.name;
    const osg::Vec2d at = surfaceCoordinates(frame, stain.position);
    row.x = at.x();
    row.y = at.y();
    row.width = stain.widthMillimetres / 1000.0;
    // A width of 5 mm at α = 30° gives a length of 0.01 m. The length grows without bound as α
    // nears 0.
    row.length = row.width / std::sin(radians(stain.alphaDegrees));
    row.gammaDegrees = travelAngleOnSurface(frame, backFlightDirection(stain));
    // The volume value carries kappa as a factor; dividing by it leaves the drop's volume, so 1.5
    // at kappa 0.15 is 10 microlitres.
    row.volumeMicrolitres = stain.volumeValue / static_cast<double>(impact::kFixedKappa);
    return row;
}

bool writeStainTable(const std::string& path, const std::vector<Stain>& stains, const std::vector<SurfaceFrame>& frames)
{
    OutputFile file(path);
    if (!file.isOpen()) return false;
    namespace c = columns;
    std::fprintf(file.get(), "%s,%s,%s,%s,%s,%s,%s,%s\n", c::kId, c::kSurface, c::kX, c::kY, c::kWidth, c::kLength,
                 c::kGamma, c::kVolume);
    for (size_t k = 0; k < stains.size(); ++k) {
        const TableRow row = tableRowOf(stains[k], frames);
        std::fprintf(file.get(), "%zu,%s,%.15g,%.15g,%.15g,%.15g,%.15g,%.15g\n", k + 1, row.surface.c_str(), row.x, row.y,
                     row.width, row.length, row.gammaDegrees, row.volumeMicrolitres);
    }
    return file.finish();
}

std::vector<SurfaceFrame> imageFrames(const std::vector<Stain>& stains, const std::vector<SurfaceFrame>& frames)
{
    std::vector<SurfaceFrame> images = frames;
    for (size_t k = 0; k < images.size(); ++k) {
        const osg::Vec2d corner = imageCorner(stains, static_cast<int>(k), frames[k]);
        // Only the origin moves; name, RIGHT and UP stay as copied. The corner was measured in the
        // unmoved frame, so that frame must also turn it back into a room point.
        images[k].origin = pointOnSurface(frames[k], corner.x(), corner.y());
    }
    return images;
}

// Expects frames as imageFrames returns them: with the origin at the top left, the stains have x
// above 0 and y below 0, so that -y gives positive pixel rows.
bool writeImageJTable(const std::string& path, const std::vector<Stain>& stains,
                      const std::vector<SurfaceFrame>& imageFrames, double pixelsPerMetre)
{
    OutputFile file(path);
    if (!file.isOpen()) return false;
    namespace c = columns;
    const bool withSurface = imageFrames.size() > 1;
    std::fprintf(file.get(), " ,%s,X,Y,%s,%s,%s%s\n", c::kImageJArea, c::kImageJMajor, c::kImageJMinor, c::kImageJAngle,
                 withSurface ? ",Surface" : "");
    for (size_t k = 0; k < stains.size(); ++k) {
        const TableRow row = tableRowOf(stains[k], imageFrames);
        const double major = row.length * pixelsPerMetre;
        const double minor = row.width * pixelsPerMetre;
        // The area is that of the ellipse with these axes, π/4 · major · minor: 20 by 10 pixels
        // give 157.080.
        std::fprintf(file.get(), "%zu,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f", k + 1, osg::PI / 4.0 * major * minor,
                     row.x * pixelsPerMetre, -row.y * pixelsPerMetre, major, minor, axisAngle(row.gammaDegrees));
        if (withSurface) std::fprintf(file.get(), ",%s", row.surface.c_str());
        std::fputc('\n', file.get());
    }
    return file.finish();
}

std::string surfaceOptionsFor(const std::vector<SurfaceFrame>& frames)
{
    std::string text;
    for (const SurfaceFrame& frame : frames) text += (text.empty() ? "" : " ") + ("--surface " + formatSurfaceFrame(frame));
    return text;
}

double meanDropVolumeMicrolitres(const std::vector<Stain>& stains)
{
    if (stains.empty()) return 0.0;
    double sum = 0.0;
    // The factor 1e9 turns cubic metres into microlitres. Volumes are averaged, not diameters:
    // drops of 2 and 4 mm hold 4.19 and 33.51, with a mean of 18.85.
    for (const Stain& stain : stains) sum += osg::PI / 6.0 * std::pow(stain.diameter, 3.0) * 1e9;
    return sum / static_cast<double>(stains.size());
}

std::string importedPathFor(const std::string& tablePath)
{
    const std::string csv = ".csv";
    // The comparison is case-sensitive and wants a name before the ending: run.csv gives
    // run.imported.nfix, but run.CSV gives run.CSV.imported.nfix.
    const bool endsInCsv = tablePath.size() > csv.size() && tablePath.compare(tablePath.size() - csv.size(), csv.size(), csv) == 0;
    return (endsInCsv ? tablePath.substr(0, tablePath.size() - csv.size()) : tablePath) + ".imported.nfix";
}

// The frames must be those the table was measured on, thus the moved ones for an ImageJ table;
// otherwise the positions read back would be shifted.
std::string importCommandFor(const std::string& tablePath, const std::vector<SurfaceFrame>& frames,
                             double pixelsPerMetre, double dropVolumeMicrolitres)
{
    // Serves both numbers in turn; each is copied into the command before the next overwrites it.
    char number[64];
    std::string command = "stainimport";
    if (pixelsPerMetre > 0.0) {
        std::snprintf(number, sizeof number, "%.9g", pixelsPerMetre);
        command += std::string(" --scale ") + number;
    }
    for (const SurfaceFrame& frame : frames) command += " --surface " + stain::shellWord(formatSurfaceFrame(frame));
    if (dropVolumeMicrolitres > 0.0) {
        std::snprintf(number, sizeof number, "%.3g", dropVolumeMicrolitres);
        command += std::string(" --drop-volume ") + number;
    }
    return command + " " + stain::shellWord(tablePath) + " " + stain::shellWord(importedPathFor(tablePath));
}

} // namespace stainsim
