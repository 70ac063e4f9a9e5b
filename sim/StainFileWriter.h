// Writes simulated stains as the plug-in's stain files take them.
#pragma once

#include "sim/PatternSimulator.h"
#include "sim/SeveralBlows.h"

#include <string>
#include <vector>

namespace stainsim {

// NFIX: "volume width α β θ x y z" per stain; floor stains after a "# flat"
// comment line. False when the file cannot be written.
//
// A first comment line, "# ORIGIN: volume, width (mm), ...", says where the
// stains come from and names the columns. Wall stains are written first, in
// the order given, then the floor stains: the "# flat" line switches every
// later line to the floor frame. No other line holds the word "flat" (nor
// may `origin`).
bool writeNfix(const std::string& path, const std::vector<Stain>& stains, const char* origin = "simulated stains");
// NFI: "speed α β θ x y z", θ in radians.
//
// NFI lines have no floor frame and no comments: a floor stain is written with
// the wall-frame angles of the same back-flight direction and θ kept. Stains
// in the order given. False when the file cannot be written.
bool writeNfi(const std::string& path, const std::vector<Stain>& stains);
// DXF (R12 text): one two-vertex POLYLINE per stain, the first vertex
// `leadLength` metres back along the flight, the second on the stain.
//
// The flight direction is the recorded one (backFlightDirection). Each
// polyline lies on the layer named by its surface's letter ("A" for surface 0,
// "B" for 1, ...), and a TEXT label on that layer comes before the first
// polyline of a run of stains of one surface, so that a "USELINES" selection
// can pick surfaces. Every vertex has one group (the layer) before its
// coordinates. A `comment` (one line, not null) goes first, as a DXF comment
// (group 999). False when the file cannot be written.
bool writeDxf(const std::string& path, const std::vector<Stain>& stains, double leadLength = 0.1,
              const char* comment = nullptr);
// The truth beside a pattern: JSON {"source":[x,y,z], "drops":N, "seed":S, ...}.
//
// "drops" is the count of stains written; the pattern's settings and one record
// per stain (in the order given) follow. False when the file cannot be written.
bool writeTruth(const std::string& path, const PatternSettings& pattern, const std::vector<Stain>& stains);

// The truth of several blows (simulateBlows): writeTruth's, with the first
// blow's source as "source", and beside it "blows" (per blow its "source" and
// "stains", the indices of its stains) and each stain's "blow".
bool writeBlowsTruth(const std::string& path, const PatternSettings& pattern, const BlowStains& blows);

// Writes the stain file in the format its name ends in, the way the plug-in
// picks its reader: ".nfix" NFIX, ".nfi" NFI, anything else DXF (default lead).
bool writeStainFile(const std::string& path, const std::vector<Stain>& stains);
// Name of the truth file that the headless host looks for beside a stain file.
std::string truthPathFor(const std::string& stainPath);

} // namespace stainsim
