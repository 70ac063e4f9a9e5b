/*
 * Runs the pattern simulation once per source, the pattern's own first, and appends each stain and
 * its blow index in step.
 */
#include "sim/SeveralBlows.h"

namespace stainsim {

BlowStains simulateBlows(const PatternSettings& pattern, const std::vector<Blow>& more)
{
    BlowStains blows;
    std::vector<Blow> all{Blow{pattern.source, pattern.dropCount}};
    all.insert(all.end(), more.begin(), more.end());
    for (size_t k = 0; k < all.size(); ++k) {
        blows.sources.push_back(all[k].source);
        PatternSettings blow = pattern;
        blow.source = all[k].source;
        if (all[k].drops > 0) blow.dropCount = all[k].drops;
        // A pattern seeded 7 gives its blows the seeds 7, 8, 9; blow 0 thus keeps exactly the
        // pattern's own settings.
        blow.seed = pattern.seed + static_cast<unsigned>(k);
        for (const Stain& stain : simulatePattern(blow)) {
            blows.stains.push_back(stain);
            blows.blowOfStain.push_back(static_cast<int>(k));
        }
    }
    return blows;
}

} // namespace stainsim
