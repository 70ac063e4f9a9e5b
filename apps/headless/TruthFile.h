// The true origin of a simulated stain pattern, read from the JSON file that
// the pattern simulator writes beside its stain files.
#pragma once

#include <osg/Vec3d>

#include <string>

namespace headless {

// The ending that makes FILE.truth.json the truth of the stain file FILE.
constexpr const char* kTruthSuffix = ".truth.json";

struct Truth {
    std::string path;  // the truth file, as named
    osg::Vec3d source; // m, the true origin of the pattern
};

// Reads the truth file at `path`: a JSON object whose key "source" holds
// three finite numbers, metres. False with `error` naming the file (and the
// line, for a document that is not JSON) when it cannot be opened or holds
// no such source.
bool readTruthFile(const std::string& path, Truth& truth, std::string& error);

// The truth file that belongs beside the stain file `stainFile`.
std::string besideTruthPath(const std::string& stainFile);

// The stain file that the truth file `truthPath` belongs to: its name
// without the truth ending; empty when the name does not end in it or is
// nothing but the ending.
std::string stainFileOfTruth(const std::string& truthPath);

} // namespace headless
