// The command line of stainsim: which pattern to simulate and where to write
// it, or the bundled examples to write again.
#pragma once

#include "sim/PatternSimulator.h"
#include "sim/SeveralBlows.h"

#include <string>
#include <vector>

namespace stainsim {

struct StainsimOptions {
    PatternSettings pattern;           // the chosen pattern with the options applied
    std::vector<Blow> moreBlows;       // --blow: further blows on the same surfaces
    std::string outputPath;        // the stain file; its ending picks the format
    std::string examplesDirectory; // --examples DIR: write the bundled examples there instead
    double leadLength = 0.1;       // m, DXF: first vertex back along the flight
    bool writeTruthFile = true;    // OUT.truth.json beside the stain file
    std::string tablePath;         // --table: the stains also as a stain table (metres)
    std::string imageJTablePath;   // --imagej-table: the stains also as an ImageJ result table
    double pixelsPerMetre = 5000.0; // --scale, of the ImageJ table
    bool help = false;
};

// Parses the arguments; false with `error` naming the problem (an unknown
// option or pattern, a value that is no number or out of its range, a missing
// or unknown output ending).
bool parseStainsimOptions(int argc, const char* const* argv, StainsimOptions& options, std::string& error);

// The text of --help.
const char* stainsimUsage();

} // namespace stainsim
