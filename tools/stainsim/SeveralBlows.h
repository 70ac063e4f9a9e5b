// Several blows on the same surfaces: one pattern from each of several
// sources, their stains overlapping, with the blow each stain came from.
//
// Units: metres.
#pragma once

#include "tools/stainsim/PatternSimulator.h"

#include <osg/Vec3d>

#include <vector>

namespace stainsim {

struct BlowStains {
    std::vector<Stain> stains;        // the first blow's stains, then the second's, …
    std::vector<int> blowOfStain;     // per stain: the index of its source in `sources`
    std::vector<osg::Vec3d> sources;  // m, `pattern.source` first
};

// `pattern` simulated from its own source and again from each of
// `moreSources`, blow k with the seed `pattern.seed + k` and, like the first,
// `pattern.dropCount` drops: every setting but the source and the seed shared.
// A blow none of whose drops reached a surface leaves no stain.
BlowStains simulateBlows(const PatternSettings& pattern, const std::vector<osg::Vec3d>& moreSources);

} // namespace stainsim
