/*
 * Runs the simulator once per source and joins the results into one stain list and a parallel list
 * of source indices.
 */
#include "tools/stainsim/SeveralBlows.h"

namespace stainsim {

BlowStains simulateBlows(const PatternSettings& pattern, const std::vector<osg::Vec3d>& moreSources)
{
    BlowStains blows;
    blows.sources.push_back(pattern.source);
    blows.sources.insert(blows.sources.end(), moreSources.begin(), moreSources.end());
    for (size_t k = 0; k < blows.sources.size(); ++k) {
        PatternSettings blow = pattern;
        blow.source = blows.sources[k];
        // Blow 0 keeps the pattern's own seed: from seed 7, blow 2 draws with 9.
        blow.seed = pattern.seed + static_cast<unsigned>(k);
        for (const Stain& stain : simulatePattern(blow)) {
            blows.stains.push_back(stain);
            blows.blowOfStain.push_back(static_cast<int>(k));
        }
    }
    return blows;
}

} // namespace stainsim
