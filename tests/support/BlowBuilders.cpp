/*
 * Sets up one pattern on a single wall and has it simulated together with the further blows.
 */
#include "tests/support/BlowBuilders.h"

#include <vector>

namespace testsupport {

stainsim::BlowStains blowsOnOneWall(int count, double spacing, int stains, unsigned seed)
{
    stainsim::PatternSettings pattern = stainsim::oneWallPattern(stains, seed);
    pattern.minSpeed = 4.0;
    pattern.maxSpeed = 9.0;
    pattern.angleNoiseDegrees = 2.0;
    pattern.widthNoisePercent = 5.0;
    pattern.maxPathLength = 4.0;
    pattern.source = osg::Vec3d(1.0, -0.4, 1.2);
    std::vector<stainsim::Blow> more;
    // The pattern itself is blow 0, so k starts at 1. With spacing 0.4, k = 2 gives (1.2, 0.4,
    // 1.4).
    for (int k = 1; k < count; ++k) more.push_back({pattern.source + osg::Vec3d(0.1 * k, spacing * k, 0.1 * k), 0});
    return stainsim::simulateBlows(pattern, more);
}

} // namespace testsupport
