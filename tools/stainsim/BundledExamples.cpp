#include "BundledExamples.h"

#include "ImpactSpeedSolver.h"
#include "StainFileWriter.h"

namespace stainsim {
namespace {

// NFI and DXF stains carry no stain size: the plug-in gives them the fixed
// drop, so their patterns are flown with it.
PatternSpec withFixedDrop(PatternSpec pattern)
{
    pattern.fixedDiameter = impact::fixedDropDiameter();
    return pattern;
}

PatternSpec withMeasuringNoise(PatternSpec pattern, double angleDegrees, double widthPercent)
{
    pattern.angleNoiseDegrees = angleDegrees;
    pattern.widthNoisePercent = widthPercent;
    return pattern;
}

// DXF drops all start their back-trace at the speed slider's 6 m/s: launched
// near that speed, they reach the wall near it too.
PatternSpec withLaunchSpeeds(PatternSpec pattern, double minSpeed, double maxSpeed)
{
    pattern.minSpeed = minSpeed;
    pattern.maxSpeed = maxSpeed;
    return pattern;
}

} // namespace

std::vector<BundledExample> bundledExamples()
{
    return {
        {"one-wall.nfix", "one wall, exact stain measurements", oneWallPattern(24, 11)},
        {"one-wall-noisy.nfix", "one wall, angles measured within 3 degrees and widths within 5 %",
         withMeasuringNoise(oneWallPattern(24, 12), 3.0, 5.0)},
        {"two-walls.nfix", "two walls at a right angle", twoWallPattern(30, 13)},
        {"wall-and-floor.nfix", "one wall and the floor below it", wallAndFloorPattern(30, 14)},
        {"one-wall.nfi", "one wall, impact speeds given instead of stain sizes",
         withFixedDrop(oneWallPattern(24, 15))},
        {"two-walls.gorixdxf", "two walls drawn as polylines, no measurements",
         withLaunchSpeeds(withFixedDrop(twoWallPattern(24, 16)), 5.5, 6.5)},
    };
}

bool writeBundledExample(const BundledExample& example, const std::string& directory)
{
    const std::vector<Stain> stains = simulatePattern(example.pattern);
    const std::string path = directory + "/" + example.fileName;
    return writeStainFile(path, stains) && writeTruth(truthPathFor(path), example.pattern, stains);
}

} // namespace stainsim
