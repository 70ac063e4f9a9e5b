// The example patterns bundled in examples/: each one's file name, what it
// shows and the pattern that simulates it, so that the files can be written again
// and checked against their generator.
#pragma once

#include "sim/PatternSimulator.h"
#include "sim/SurfaceFrame.h"

#include <string>
#include <vector>

namespace stainsim {

struct BundledExample {
    std::string fileName;    // in examples/; its ending picks the format (StainFileWriter.h)
    std::string description; // one line
    PatternSettings pattern;
};

// Every bundled example, in the order the main job shows them.
std::vector<BundledExample> bundledExamples();

// Simulates an example and writes its stain file and its truth file into
// `directory` (which must exist). False when a file cannot be written.
bool writeBundledExample(const BundledExample& example, const std::string& directory);

// An example table of measured stains: a pattern measured as ImageJ's
// ellipse fit measures it on a photograph of each surface.
struct BundledTable {
    std::string fileName;    // in examples/
    std::string description; // one line
    PatternSettings pattern;
    double pixelsPerMetre;   // of the photographs
};

// Every bundled table.
std::vector<BundledTable> bundledTables();

// The frames of the table's photographs (their origins at the images'
// top-left corners), the surfaces stainimport is to be given.
std::vector<SurfaceFrame> bundledTableFrames(const BundledTable& table);

// Simulates the table's pattern and writes its ImageJ table into `directory`
// (which must exist). False when it cannot be written.
bool writeBundledTable(const BundledTable& table, const std::string& directory);

} // namespace stainsim
