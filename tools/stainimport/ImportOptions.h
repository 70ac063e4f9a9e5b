// The command line of stainimport: the table, the stain file to write, the
// surfaces the table's stains lie on and how to read their directions.
#pragma once

#include "tools/stainimport/StainSelection.h"
#include "sim/SurfaceFrame.h"

#include <string>
#include <vector>

namespace stainimport {

enum class Directionality {
    ByTable, // travel for stain tables, axis for ImageJ tables
    Travel,  // gamma is the direction of travel
    Axis,    // gamma gives only the axis; the sense is chosen away from the area of convergence
};

enum class OutputFormat { Nfix, Nfi, Dxf };

struct ImportOptions {
    std::vector<stainsim::SurfaceFrame> surfaces; // the --surface options, or the default wall
    double unitsPerMetre = 0.0;                   // --scale; 0 when not given
    Directionality directionality = Directionality::ByTable;
    double speed = 0.0;                           // m/s, --speed; 0 when not given
    double dropVolumeMicrolitres = 0.0;           // --drop-volume; 0 when not given
    SelectionRules selection;                     // --select; no rule keeps every row
    std::string tablePath;
    std::string outputPath;
    OutputFormat format = OutputFormat::Dxf;      // by the output's ending
    bool decimalComma = false;                    // --decimal-comma: the table's numbers are written "0,5"
    std::vector<std::string> notes;               // what the options were taken as (a surface vector normalised)
    bool help = false;
};

// The surface when no --surface option is given: the wall x = 0 seen from +x.
const char* defaultSurface();

// Parses the arguments; false with `error` naming the problem (an unknown
// option, a value that is no number or out of range, a bad or repeated
// surface, a missing table or output, an output of an unknown ending, an NFI
// output without --speed, --select rules that cannot be read).
bool parseImportOptions(int argc, const char* const* argv, ImportOptions& options, std::string& error);

// The text of --help.
const char* stainimportUsage();

} // namespace stainimport
