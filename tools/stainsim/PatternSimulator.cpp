// Placeholder until the simulator lands.
#include "PatternSimulator.h"
namespace stainsim {
std::vector<Stain> simulatePattern(const PatternSpec&) { return {}; }
// Sets just the count and the seed; the rest keeps PatternSpec's defaults, and twoWallPattern
// passes through here too.
PatternSpec oneWallPattern(int dropCount, unsigned seed) { PatternSpec s; s.dropCount = dropCount; s.seed = seed; return s; }
PatternSpec twoWallPattern(int dropCount, unsigned seed) { return oneWallPattern(dropCount, seed); }
}
