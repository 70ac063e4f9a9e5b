// The example patterns bundled in examples/: each one's file name, what it
// shows and the pattern that simulates it, so that the files can be written again
// and checked against their generator.
#pragma once

#include "tools/stainsim/PatternSimulator.h"

#include <string>
#include <vector>

namespace stainsim {

struct BundledExample {
    std::string fileName;    // in examples/; its ending picks the format (StainFileWriter.h)
    std::string description; // one line
    PatternSpec pattern;
};

// Every bundled example, in the order the main job shows them.
std::vector<BundledExample> bundledExamples();

// Simulates an example and writes its stain file and its truth file into
// `directory` (which must exist). False when a file cannot be written.
bool writeBundledExample(const BundledExample& example, const std::string& directory);

} // namespace stainsim
