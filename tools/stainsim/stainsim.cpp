// stainsim: writes simulated bloodstain patterns with a known source as stain
// files, with their truth beside them, and writes the bundled examples again.
#include "tools/stainsim/BundledExamples.h"
#include "tools/stainsim/CommandText.h"
#include "tools/stainsim/StainFileWriter.h"
#include "tools/stainsim/StainTableWriter.h"
#include "tools/stainsim/StainsimOptions.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kExitCannotWrite = 1;
// Shares the value 1 with a failed write, as the exit statuses in the --help text say; a script
// cannot tell the two apart by the status alone.
constexpr int kExitNoStains = 1;
constexpr int kExitUsage = 2;

// Decides by exclusion, which holds because parseStainsimOptions has already refused endings other
// than the two stain formats and the two DXF ones.
bool isDxfPath(const std::string& path)
{
    return !stainsim::endsWith(path, ".nfix") && !stainsim::endsWith(path, ".nfi");
}

void reportStains(const std::string& path, const stainsim::PatternSettings& pattern, size_t stainCount)
{
    const osg::Vec3d& s = pattern.source;
    std::printf("%s: %zu stains from the source (%g, %g, %g)\n", path.c_str(), stainCount, s.x(), s.y(), s.z());
    // The warning goes to standard error, so standard output keeps its one line per file. The cast
    // is sound because the parser admits no negative drop count.
    if (stainCount < static_cast<size_t>(pattern.dropCount))
        std::fprintf(stderr, "stainsim: %s: only %zu of %d drops reached a surface\n", path.c_str(), stainCount,
                     pattern.dropCount);
}

int writeExamples(const std::string& directory)
{
    std::error_code error;
    // The overload with an error code reports failure without throwing. Its return value is false
    // for a directory that already exists, so the code is what must be tested.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "stainsim: cannot create %s: %s\n", directory.c_str(), error.message().c_str());
        return kExitCannotWrite;
    }
    for (const stainsim::BundledExample& example : stainsim::bundledExamples()) {
        const std::string path = directory + "/" + example.fileName;
        if (!stainsim::writeBundledExample(example, directory)) {
            std::fprintf(stderr, "stainsim: cannot write %s or its truth file\n", path.c_str());
            // The first failure ends the run; examples written before it stay in the directory.
            return kExitCannotWrite;
        }
        std::printf("%s: %s\n", path.c_str(), example.description.c_str());
    }
    for (const stainsim::BundledTable& table : stainsim::bundledTables()) {
        const std::string path = directory + "/" + table.fileName;
        if (!stainsim::writeBundledTable(table, directory)) {
            std::fprintf(stderr, "stainsim: cannot write %s\n", path.c_str());
            return kExitCannotWrite;
        }
        // Prints the command that reads the table back. Scale and frames must be those the table
        // was made with, or the stains would land elsewhere in the room.
        std::printf("%s: %s; stainimport --scale %.9g %s %s OUT\n", path.c_str(), table.description.c_str(),
                    table.pixelsPerMetre, stainsim::surfaceOptionsFor(stainsim::bundledTableFrames(table)).c_str(),
                    path.c_str());
    }
    return 0;
}

// The tables asked for beside the stain file, each with the stainimport
// options that read it back. False when one cannot be written.
bool writeTables(const stainsim::StainsimOptions& options, const std::vector<stainsim::Stain>& stains)
{
    // Built in the order of the pattern's surfaces, because each stain names its surface by its
    // index in that list.
    const std::vector<stainsim::SurfaceFrame> frames = stainsim::patternFrames(options.pattern);
    const std::string& table = options.tablePath;
    if (!table.empty()) {
        if (!stainsim::writeStainTable(table, stains, frames)) {
            std::fprintf(stderr, "stainsim: cannot write %s\n", table.c_str());
            return false;
        }
        std::printf("%s: stain table; stainimport %s %s OUT\n", table.c_str(),
                    stainsim::surfaceOptionsFor(frames).c_str(), table.c_str());
    }
    const std::string& imageJ = options.imageJTablePath;
    if (!imageJ.empty()) {
        // The moved frames serve twice, for the measurements and for the printed options. Printing
        // the unmoved frames instead would shift the imported stains by the distance from the
        // surface's origin to the image corner.
        const std::vector<stainsim::SurfaceFrame> images = stainsim::imageFrames(stains, frames);
        if (!stainsim::writeImageJTable(imageJ, stains, images, options.pixelsPerMetre)) {
            std::fprintf(stderr, "stainsim: cannot write %s\n", imageJ.c_str());
            return false;
        }
        std::printf("%s: ImageJ table; stainimport --scale %.9g %s %s OUT\n", imageJ.c_str(), options.pixelsPerMetre,
                    stainsim::surfaceOptionsFor(images).c_str(), imageJ.c_str());
    }
    // Also reached when no table was asked for, which counts as success.
    return true;
}

int writePattern(const stainsim::StainsimOptions& options)
{
    const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(options.pattern);
    const std::string& path = options.outputPath;
    // Tested before a file is opened, so a run without stains does not touch an existing output
    // file.
    if (stains.empty()) {
        // A pattern without a stain is no pattern: nothing is written.
        std::fprintf(stderr, "stainsim: %s: none of the %d drops reached a surface; nothing written\n", path.c_str(),
                     options.pattern.dropCount);
        return kExitNoStains;
    }
    // The stain file comes first, then the truth, then the tables. A failure stops there and does
    // not remove what the earlier steps wrote. The lead length matters to the DXF form alone.
    const bool written = isDxfPath(path) ? stainsim::writeDxf(path, stains, options.leadLength)
                                         : stainsim::writeStainFile(path, stains);
    if (!written) {
        std::fprintf(stderr, "stainsim: cannot write %s\n", path.c_str());
        return kExitCannotWrite;
    }
    const std::string truthPath = stainsim::truthPathFor(path);
    // With --no-truth the && stops before writeTruth, so no truth file is attempted.
    if (options.writeTruthFile && !stainsim::writeTruth(truthPath, options.pattern, stains)) {
        std::fprintf(stderr, "stainsim: cannot write %s\n", truthPath.c_str());
        return kExitCannotWrite;
    }
    // Reported only once the stain file and any truth file are written. A table that fails
    // afterwards still turns the exit status to 1.
    reportStains(path, options.pattern, stains.size());
    return writeTables(options, stains) ? 0 : kExitCannotWrite;
}

} // namespace

int main(int argc, char** argv)
{
    stainsim::StainsimOptions options;
    std::string error;
    if (!stainsim::parseStainsimOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "stainsim: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    // Must come before the two calls below: for --help the parser returns early and leaves the
    // output path empty and the pattern not built.
    if (options.help) {
        std::fputs(stainsim::stainsimUsage(), stdout);
        return 0;
    }
    // With --examples the parser sets no output path, so this choice must be made before
    // writePattern, which relies on one.
    if (!options.examplesDirectory.empty()) return writeExamples(options.examplesDirectory);
    return writePattern(options);
}
