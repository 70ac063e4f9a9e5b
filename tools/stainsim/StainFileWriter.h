// Writes simulated stains as the plug-in's stain files take them.
#pragma once

#include "PatternSimulator.h"

#include <string>
#include <vector>

namespace stainsim {

// NFIX: "volume width α β θ x y z" per stain; floor stains after a "# flat"
// comment line. False when the file cannot be written.
bool writeNfix(const std::string& path, const std::vector<Stain>& stains);
// NFI: "speed α β θ x y z", θ in radians.
bool writeNfi(const std::string& path, const std::vector<Stain>& stains);
// DXF (R12 text): one two-vertex POLYLINE per stain, the first vertex
// `leadLength` metres back along the flight, the second on the stain.
bool writeDxf(const std::string& path, const std::vector<Stain>& stains, double leadLength = 0.1);
// The truth beside a pattern: JSON {"source":[x,y,z], "drops":N, "seed":S, ...}.
bool writeTruth(const std::string& path, const PatternSpec& spec, const std::vector<Stain>& stains);

} // namespace stainsim
