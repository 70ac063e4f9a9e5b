// Several blows on the same surfaces: one pattern from each of several
// sources, their stains overlapping, with the blow each stain came from.
//
// Units: metres.
#pragma once

#include "sim/PatternSimulator.h"

#include <osg/Vec3d>

#include <vector>

namespace stainsim {

// A further blow: its source and how many drops it flies.
struct Blow {
    osg::Vec3d source; // m
    int drops = 0;     // 0: as many as the pattern's first blow
};

struct BlowStains {
    std::vector<Stain> stains;        // the first blow's stains, then the second's, …
    std::vector<int> blowOfStain;     // per stain: the index of its source in `sources`
    std::vector<osg::Vec3d> sources;  // m, `pattern.source` first
};

// `pattern` simulated from its own source and again from each of `more`,
// blow k with the seed `pattern.seed + k` and its own drop count: every
// other setting shared. A blow none of whose drops reached a surface leaves
// no stain.
BlowStains simulateBlows(const PatternSettings& pattern, const std::vector<Blow>& more);

} // namespace stainsim
