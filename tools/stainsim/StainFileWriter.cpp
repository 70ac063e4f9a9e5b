// Placeholder until the writers land.
#include "StainFileWriter.h"
namespace stainsim {
bool writeNfix(const std::string&, const std::vector<Stain>&) { return false; }
bool writeNfi(const std::string&, const std::vector<Stain>&) { return false; }
bool writeDxf(const std::string&, const std::vector<Stain>&, double) { return false; }
// A false here becomes writeBundledExample's result, since it joins the stain file's and the truth
// file's results with &&.
bool writeTruth(const std::string&, const PatternSpec&, const std::vector<Stain>&) { return false; }
}
