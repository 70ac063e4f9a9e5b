#include "sim/BundledExamples.h"

#include "drop/ImpactSpeedSolver.h"
#include "sim/StainFileWriter.h"
#include "sim/StainTableWriter.h"

namespace stainsim {
namespace {

// NFI and DXF stains carry no stain size: the plug-in gives them the fixed
// drop, so their patterns are flown with it.
PatternSettings withFixedDrop(PatternSettings pattern)
{
    pattern.fixedDiameter = impact::fixedDropDiameter();
    return pattern;
}

PatternSettings withMeasuringNoise(PatternSettings pattern, double angleDegrees, double widthPercent)
{
    pattern.angleNoiseDegrees = angleDegrees;
    pattern.widthNoisePercent = widthPercent;
    return pattern;
}

// DXF drops all start their back-trace at the speed slider's 6 m/s: launched
// near that speed, they reach the wall near it too.
PatternSettings withLaunchSpeeds(PatternSettings pattern, double minSpeed, double maxSpeed)
{
    pattern.minSpeed = minSpeed;
    pattern.maxSpeed = maxSpeed;
    return pattern;
}

} // namespace

// Measured patterns are launched at 7 to 12 m/s: fast enough that the flights
// over a metre or so stay nearly straight. Slow, strongly curved flights all lie
// in vertical planes through the source, where the closest approach of the
// lines through two trajectories' segments can also be reached above the
// source, and the estimate then sits too high.
std::vector<BundledExample> bundledExamples()
{
    return {
        {"one-wall.nfix", "one wall, exact stain measurements", withLaunchSpeeds(oneWallPattern(20, 11), 7.0, 12.0)},
        {"one-wall-noisy.nfix", "one wall, angles measured within 2 degrees and widths within 5 %",
         withMeasuringNoise(withLaunchSpeeds(oneWallPattern(20, 12), 7.0, 12.0), 2.0, 5.0)},
        {"two-walls.nfix", "two walls at a right angle", withLaunchSpeeds(twoWallPattern(40, 13), 7.0, 12.0)},
        {"wall-and-floor.nfix", "one wall and the floor below it", withLaunchSpeeds(wallAndFloorPattern(30, 14), 7.0, 12.0)},
        {"one-wall.nfi", "one wall, impact speeds given instead of stain sizes",
         withLaunchSpeeds(withFixedDrop(oneWallPattern(20, 15)), 7.0, 12.0)},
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

// A dozen stains on one wall, photographed at 5000 pixels per metre, of
// drops of 4.2 µL (2 mm).
std::vector<BundledTable> bundledTables()
{
    PatternSettings oneWall = withLaunchSpeeds(oneWallPattern(12, 17), 7.0, 12.0);
    oneWall.fixedDiameter = 0.002;
    return {
        {"one-wall-imagej.csv", "one wall measured in ImageJ: ellipse fits in pixels, axes without a sense", oneWall,
         5000.0},
    };
}

std::vector<SurfaceFrame> bundledTableFrames(const BundledTable& table)
{
    return imageFrames(simulatePattern(table.pattern), patternFrames(table.pattern));
}

bool writeBundledTable(const BundledTable& table, const std::string& directory)
{
    const std::vector<Stain> stains = simulatePattern(table.pattern);
    const std::vector<SurfaceFrame> frames = imageFrames(stains, patternFrames(table.pattern));
    return writeImageJTable(directory + "/" + table.fileName, stains, frames, table.pixelsPerMetre);
}

} // namespace stainsim
