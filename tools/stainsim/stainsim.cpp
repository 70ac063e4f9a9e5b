// stainsim: writes simulated bloodstain patterns with a known source as stain
// files, with their truth beside them, and writes the bundled examples again.
#include "sim/BundledExamples.h"
#include "sim/CommandText.h"
#include "sim/StainFileWriter.h"
#include "sim/StainTableWriter.h"
#include "tools/stainsim/StainsimOptions.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Status 1 stands for both a failed write and a pattern without stains, so a calling script can
// tell the two apart only by the text on stderr. Status 2 means the arguments were refused before
// any output was attempted.
constexpr int kExitCannotWrite = 1;
constexpr int kExitNoStains = 1;
constexpr int kExitUsage = 2;

bool isDxfPath(const std::string& path) { return stainsim::endsWith(path, ".gorixdxf"); }

// The summary goes to stdout and the shortfall to stderr, and the shortfall leaves the exit status
// alone. With a dropCount of 200 and 180 stains, the second message reads "only 180 of 200 drops
// reached a surface".
void reportStains(const std::string& path, const stainsim::PatternSettings& pattern, size_t stainCount)
{
    const osg::Vec3d& s = pattern.source;
    std::printf("%s: %zu %s from the source (%g, %g, %g)\n", path.c_str(), stainCount,
                stainCount == 1 ? "stain" : "stains", s.x(), s.y(), s.z());
    if (stainCount < static_cast<size_t>(pattern.dropCount))
        std::fprintf(stderr, "stainsim: %s: only %zu of %d drops reached a surface\n", path.c_str(), stainCount,
                     pattern.dropCount);
}

// Stops at the first failure and removes nothing, so examples written before it stay in the
// directory.
int writeExamples(const std::string& directory)
{
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing. Its return
    // value is also false when the directory already exists, so the test has to be on `error`.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "stainsim: cannot create %s: %s\n", directory.c_str(), error.message().c_str());
        return kExitCannotWrite;
    }
    for (const stainsim::BundledExample& example : stainsim::bundledExamples()) {
        const std::string path = directory + "/" + example.fileName;
        if (!stainsim::writeBundledExample(example, directory)) {
            std::fprintf(stderr, "stainsim: cannot write %s or its truth file\n", path.c_str());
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
        // writeBundledTable hands back only success or failure, so the pattern is simulated here
        // to get the mean drop volume for the printed import command.
        const double volume = stainsim::meanDropVolumeMicrolitres(stainsim::simulatePattern(table.pattern));
        std::printf("%s: %s; %s\n", path.c_str(), table.description.c_str(),
                    stainsim::importCommandFor(path, stainsim::bundledTableFrames(table), table.pixelsPerMetre, volume)
                        .c_str());
    }
    return 0;
}

// The tables asked for beside the stain file, each with the stainimport
// options that read it back. False when one cannot be written.
bool writeTables(const stainsim::StainsimOptions& options, const std::vector<stainsim::Stain>& stains)
{
    const std::vector<stainsim::SurfaceFrame> frames = stainsim::patternFrames(options.pattern);
    const std::string& table = options.tablePath;
    if (!table.empty()) {
        if (!stainsim::writeStainTable(table, stains, frames)) {
            std::fprintf(stderr, "stainsim: cannot write %s\n", table.c_str());
            return false;
        }
        // The table is in metres, so the command gets 0.0 in place of a pixel scale, and 0.0 again
        // where the ImageJ branch passes a mean volume.
        std::printf("%s: stain table; %s\n", table.c_str(), stainsim::importCommandFor(table, frames, 0.0, 0.0).c_str());
    }
    const std::string& imageJ = options.imageJTablePath;
    if (!imageJ.empty()) {
        // The same `images` must go to the table writer and to the import command, or the command
        // would describe other frames than the ones the table was written with.
        const std::vector<stainsim::SurfaceFrame> images = stainsim::imageFrames(stains, frames);
        if (!stainsim::writeImageJTable(imageJ, stains, images, options.pixelsPerMetre)) {
            std::fprintf(stderr, "stainsim: cannot write %s\n", imageJ.c_str());
            return false;
        }
        // ImageJ measures no volume: the import is given the drops' mean.
        std::printf("%s: ImageJ table; %s\n", imageJ.c_str(),
                    stainsim::importCommandFor(imageJ, images, options.pixelsPerMetre,
                                               stainsim::meanDropVolumeMicrolitres(stains))
                        .c_str());
    }
    return true;
}

// Writes the stain file first, then the truth, then the optional tables. A later failure returns
// status 1 but leaves the earlier files in place, so that status does not mean that nothing was
// written.
int writePattern(const stainsim::StainsimOptions& options)
{
    const stainsim::BlowStains blows = stainsim::simulateBlows(options.pattern, options.moreBlows);
    const std::vector<stainsim::Stain>& stains = blows.stains;
    const std::string& path = options.outputPath;
    if (stains.empty()) {
        // A pattern without a stain is no pattern: nothing is written.
        std::fprintf(stderr, "stainsim: %s: none of the %d drops reached a surface; nothing written\n", path.c_str(),
                     options.pattern.dropCount);
        return kExitNoStains;
    }
    // leadLength has an effect only in the DXF branch.
    const bool written = isDxfPath(path) ? stainsim::writeDxf(path, stains, options.leadLength)
                                         : stainsim::writeStainFile(path, stains);
    if (!written) {
        std::fprintf(stderr, "stainsim: cannot write %s\n", path.c_str());
        return kExitCannotWrite;
    }
    const std::string truthPath = stainsim::truthPathFor(path);
    // When the truth file is switched off, the short circuit counts as success and neither writer
    // runs. With further blows the truth needs the whole BlowStains, since the stains alone do not
    // carry the list of sources.
    const bool truthWritten = !options.writeTruthFile ||
                              (options.moreBlows.empty() ? stainsim::writeTruth(truthPath, options.pattern, stains)
                                                         : stainsim::writeBlowsTruth(truthPath, options.pattern, blows));
    if (!truthWritten) {
        std::fprintf(stderr, "stainsim: cannot write %s\n", truthPath.c_str());
        return kExitCannotWrite;
    }
    // reportStains prints one source and compares the count with one pattern's dropCount, so it
    // fits only a single blow.
    if (blows.sources.size() > 1)
        std::printf("%s: %zu stains from %zu sources\n", path.c_str(), stains.size(), blows.sources.size());
    else
        reportStains(path, options.pattern, stains.size());
    return writeTables(options, stains) ? 0 : kExitCannotWrite;
}

} // namespace

// Parsing comes first, so a bad argument gives status 2 before help is considered. Help then wins
// over the examples, and an examples directory wins over the pattern: with it set, outputPath and
// the table paths are not used.
int main(int argc, char** argv)
{
    stainsim::StainsimOptions options;
    std::string error;
    if (!stainsim::parseStainsimOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "stainsim: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(stainsim::stainsimUsage(), stdout);
        return 0;
    }
    if (!options.examplesDirectory.empty()) return writeExamples(options.examplesDirectory);
    return writePattern(options);
}
