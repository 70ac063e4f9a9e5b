// Writes simulated stains as an analyst's measurements: a stain table in
// metres, or an ImageJ result table in pixels (StainTableColumns.h).
#pragma once

#include "sim/PatternSimulator.h"
#include "sim/SurfaceFrame.h"

#include <string>
#include <vector>

namespace stainsim {

// The measurements of one stain on its surface's frame.
struct TableRow {
    std::string surface;  // the frame's name
    double x = 0.0;       // m along RIGHT
    double y = 0.0;       // m along UP
    double width = 0.0;   // m
    double length = 0.0;  // m, width / sin α
    double gammaDegrees = 0.0;       // direction of travel, (-180, 180]
    double volumeMicrolitres = 0.0;  // the drop volume the NFIX volume value stands for at kappa 0.15
};

// A stain as measured on `frames[stain.surface]`, with the recorded angles
// and width (noise included). The stain must have a surface of the frames.
TableRow tableRowOf(const Stain& stain, const std::vector<SurfaceFrame>& frames);

// A stain table, "id,surface,x,y,width,length,gamma,volume", one row per
// stain in the order given, numbers with 15 significant digits. False when the
// file cannot be written (nothing is left behind then).
bool writeStainTable(const std::string& path, const std::vector<Stain>& stains, const std::vector<SurfaceFrame>& frames);

// The frames of photographs of the surfaces: each frame moved so that its
// origin is the top-left corner of an image that holds all stains of its
// surface with at least 5 cm to spare, on a 10 cm grid. Surfaces without
// stains keep their frame.
std::vector<SurfaceFrame> imageFrames(const std::vector<Stain>& stains, const std::vector<SurfaceFrame>& frames);

// An ImageJ result table measured on `imageFrames` at `pixelsPerMetre`:
// " ,Area,X,Y,Major,Minor,Angle", a "Surface" column only for more than one
// frame, numbers with ImageJ's 3 decimals; Y = -y and Angle = γ modulo 180°.
// False when the file cannot be written.
bool writeImageJTable(const std::string& path, const std::vector<Stain>& stains,
                      const std::vector<SurfaceFrame>& imageFrames, double pixelsPerMetre);

// The stainimport options that place the frames in the room:
// "--surface NAME:ORIGIN:RIGHT:UP" for each frame, in order, separated by spaces.
std::string surfaceOptionsFor(const std::vector<SurfaceFrame>& frames);

// The mean volume of the stains' drops, microlitres (π/6 D³); 0 for none.
double meanDropVolumeMicrolitres(const std::vector<Stain>& stains);

// The stain file an import of the table `tablePath` writes: the table's name
// without ".csv", then ".imported.nfix" (never the simulated stain file).
std::string importedPathFor(const std::string& tablePath);

// The stainimport command that reads the table back as it stands, to run as
// printed: "stainimport [--scale S] --surface ... [--drop-volume V] TABLE
// TABLE.imported.nfix", paths quoted for a POSIX shell where they need it.
// `pixelsPerMetre` 0 for a stain table (no --scale); `dropVolumeMicrolitres`
// 0 for a table with a volume column (no --drop-volume).
std::string importCommandFor(const std::string& tablePath, const std::vector<SurfaceFrame>& frames,
                             double pixelsPerMetre, double dropVolumeMicrolitres);

} // namespace stainsim
