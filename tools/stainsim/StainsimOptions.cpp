/*
 * Turns stainsim's command line into a StainsimOptions and holds the help text. The parser walks
 * the arguments once: pattern settings are collected in a RawOptions, while paths, flags, further
 * blows, the lead and the scale go straight into the result. After the walk the named pattern is
 * built and the collected values are laid over it, so the order of options on the command line
 * does not matter. The output name is checked last, and only when neither help nor the bundled
 * examples were asked for. A failed check ends the parse with false.
 */
#include "tools/stainsim/StainsimOptions.h"

#include "sim/CommandText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

namespace stainsim {
namespace {

// The option values as given, applied to the pattern once all are read.
struct RawOptions {
    std::string patternName = "one-wall";
    // An empty optional means the option was not given. That differs from a given 0, which
    // applyOptions must still check or apply: without a value the named pattern keeps its own
    // setting.
    std::optional<int> drops;
    std::optional<unsigned> seed;
    std::optional<osg::Vec3d> source;
    std::optional<std::vector<double>> speeds;    // m/s: min, max
    std::optional<std::vector<double>> diameters; // m: min, max
    std::optional<double> fixedDiameter;          // m
    std::optional<double> angleNoise;             // degrees
    std::optional<double> widthNoise;             // %
    std::optional<double> maxPath;                // m
    bool noAirResistance = false;
};

// The comparison is exact, so OUT.NFIX is refused.
bool hasStainFileEnding(const std::string& path)
{
    return endsWith(path, ".nfix") || endsWith(path, ".nfi") || endsWith(path, ".gorixdxf");
}

// `count` numbers separated by commas.
bool parseNumbers(const std::string& text, size_t count, std::vector<double>& values)
{
    // Cleared first because the values are appended, and the final size is compared with `count`.
    values.clear();
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        double value = 0.0;
        if (!parseNumber(part, value)) return false;
        values.push_back(value);
    }
    // getline yields no empty part after a final comma, so "1,2," gives two numbers and needs the
    // test on the last character. An empty text gives no numbers, and as `count` is at least 2 in
    // the calls here, the size test fails before back() is called on it.
    return values.size() == count && text.back() != ',';
}

// Reads a whole decimal number and accepts it only within [minimum, maximum], both ends included.
// `value` may be overwritten even when the result is false, so callers use it only after true.
bool parseCount(const std::string& text, long minimum, long maximum, long& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // strtol reports overflow through errno, and `end` shows where it stopped: "12x" stops at the
    // x and "1.5" at the point, so both are refused.
    return errno == 0 && *end == '\0' && value >= minimum && value <= maximum;
}

// Replaces the whole pattern by the named one, taking over just the drop count and seed it held
// before. Anything else set earlier is lost, so those two must be set before the call and all
// other settings after it. An unknown name leaves the pattern untouched.
bool patternNamed(const std::string& name, PatternSettings& pattern)
{
    if (name == "one-wall") pattern = oneWallPattern(pattern.dropCount, pattern.seed);
    else if (name == "two-walls") pattern = twoWallPattern(pattern.dropCount, pattern.seed);
    else if (name == "wall-and-floor") pattern = wallAndFloorPattern(pattern.dropCount, pattern.seed);
    else return false;
    return true;
}

// Needs two elements, which parseNumbers with a count of 2 has made sure of. Equal ends pass: 2,2
// gives a single fixed value.
bool isIncreasingPositiveRange(const std::vector<double>& range) { return range[0] > 0.0 && range[0] <= range[1]; }

// Checks the values against their ranges and builds the pattern from them.
bool applyOptions(const RawOptions& raw, PatternSettings& pattern, std::string& error)
{
    // Set before patternNamed, which hands both to the function that builds the pattern.
    pattern.dropCount = raw.drops.value_or(20);
    pattern.seed = raw.seed.value_or(1u);
    if (!patternNamed(raw.patternName, pattern)) {
        error = "unknown pattern '" + raw.patternName + "' (one-wall, two-walls, wall-and-floor)";
        return false;
    }
    // From here on given values overwrite the named pattern's own, which is why this follows
    // patternNamed.
    if (raw.source) pattern.source = *raw.source;
    if (raw.speeds) {
        if (!isIncreasingPositiveRange(*raw.speeds)) {
            error = "--speed needs 0 < MIN <= MAX";
            return false;
        }
        pattern.minSpeed = (*raw.speeds)[0];
        pattern.maxSpeed = (*raw.speeds)[1];
    }
    if (raw.diameters) {
        if (!isIncreasingPositiveRange(*raw.diameters)) {
            error = "--diameter needs 0 < MIN <= MAX";
            return false;
        }
        pattern.minDiameter = (*raw.diameters)[0];
        pattern.maxDiameter = (*raw.diameters)[1];
    }
    // An option that was not given is never bad: the empty optional ends the && before it is
    // dereferenced.
    const bool badFixed = raw.fixedDiameter && !(*raw.fixedDiameter > 0.0);
    const bool badNoise = (raw.angleNoise && *raw.angleNoise < 0.0) || (raw.widthNoise && *raw.widthNoise < 0.0);
    const bool badPath = raw.maxPath && !(*raw.maxPath > 0.0);
    if (badFixed || badNoise || badPath) {
        // With several bad values only one is reported, the fixed diameter first, then the noise,
        // then the path.
        error = badFixed ? "--fixed-diameter must be above 0"
                : badNoise ? "noise must not be negative"
                           : "--max-path must be above 0";
        return false;
    }
    if (raw.fixedDiameter) pattern.fixedDiameter = *raw.fixedDiameter;
    if (raw.angleNoise) pattern.angleNoiseDegrees = *raw.angleNoise;
    if (raw.widthNoise) pattern.widthNoisePercent = *raw.widthNoise;
    if (raw.maxPath) pattern.maxPathLength = *raw.maxPath;
    // Assigned in every case, unlike the settings above, so air resistance is on for each named
    // pattern unless the flag was given.
    pattern.airResistance = !raw.noAirResistance;
    return true;
}

} // namespace

// Returns true with `options` filled, or false with the reason in `error`; `options` may be partly
// written by then and should not be used. After true, the caller has to look at `help` first, then
// at `examplesDirectory`, since `outputPath` is set only when neither applies.
bool parseStainsimOptions(int argc, const char* const* argv, StainsimOptions& options, std::string& error)
{
    RawOptions raw;
    std::vector<std::string> outputs;
    ArgumentWalk walk(argc, argv);
    while (walk.next()) {
        const std::string& argument = walk.argument();
        std::string value;
        // The two lambdas share this turn's `value` and the caller's `error`, so each branch below
        // can leave the parse in one statement.
        auto takeValue = [&]() { return walk.takeValue(value, error); };
        auto badValue = [&]() { return walk.badValue(value, error); };
        std::vector<double> numbers;
        double number = 0.0;
        long count = 0;
        if (argument == "--help" || argument == "-h") {
            // The walk goes on after this, so an unknown option later on the line still fails the
            // parse instead of showing the help.
            options.help = true;
        } else if (argument == "--no-air-resistance") {
            raw.noAirResistance = true;
        } else if (argument == "--no-truth") {
            options.writeTruthFile = false;
        } else if (argument == "--pattern") {
            if (!takeValue()) return false;
            raw.patternName = value;
        } else if (argument == "--drops") {
            if (!takeValue()) return false;
            // The range starts at 0 so that 0 reaches the clearer message below, while -1 is
            // reported as a bad value.
            if (!parseCount(value, 0, 1000000, count)) return badValue();
            if (count == 0) {
                error = "--drops 0 makes no pattern: give 1 or more drops";
                return false;
            }
            raw.drops = static_cast<int>(count);
        } else if (argument == "--seed") {
            if (!takeValue()) return false;
            if (!parseCount(value, 0, 4294967295L, count)) return badValue();
            raw.seed = static_cast<unsigned>(count);
        } else if (argument == "--blow") {
            if (!takeValue()) return false;
            // The drop count arrives as a double among the coordinates, so it must be shown to be
            // whole and in range before the cast to int: 0,0,1,2.5 is refused because floor(2.5)
            // is 2. The length check comes first, as numbers[3] exists only after it has passed.
            if (!parseNumbers(value, 4, numbers) || !(numbers[3] >= 1.0 && numbers[3] <= 1000000.0) ||
                numbers[3] != std::floor(numbers[3]))
                return badValue();
            // Blows are appended, so a repeated option adds another one, whereas most other
            // options keep their last value.
            options.moreBlows.push_back(Blow{osg::Vec3d(numbers[0], numbers[1], numbers[2]), static_cast<int>(numbers[3])});
        } else if (argument == "--source") {
            if (!takeValue()) return false;
            if (!parseNumbers(value, 3, numbers)) return badValue();
            raw.source = osg::Vec3d(numbers[0], numbers[1], numbers[2]);
        } else if (argument == "--speed" || argument == "--diameter") {
            if (!takeValue()) return false;
            // Only the count of numbers is checked here; their order and sign are left to
            // applyOptions.
            if (!parseNumbers(value, 2, numbers)) return badValue();
            (argument == "--speed" ? raw.speeds : raw.diameters) = numbers;
        } else if (argument == "--fixed-diameter" || argument == "--angle-noise" || argument == "--width-noise" ||
                   argument == "--max-path" || argument == "--lead" || argument == "--scale") {
            if (!takeValue()) return false;
            if (!parseNumber(value, number)) return badValue();
            if (argument == "--fixed-diameter") raw.fixedDiameter = number;
            if (argument == "--angle-noise") raw.angleNoise = number;
            if (argument == "--width-noise") raw.widthNoise = number;
            if (argument == "--max-path") raw.maxPath = number;
            // The lead and the scale bypass RawOptions and applyOptions, so their range is checked
            // here, before they are stored.
            if (argument == "--lead" && !(number > 0.0)) return badValue();
            if (argument == "--lead") options.leadLength = number;
            if (argument == "--scale" && !(number > 0.0)) return badValue();
            if (argument == "--scale") options.pixelsPerMetre = number;
        } else if (argument == "--table" || argument == "--imagej-table") {
            if (!takeValue()) return false;
            (argument == "--table" ? options.tablePath : options.imageJTablePath) = value;
        } else if (argument == "--examples") {
            if (!takeValue()) return false;
            options.examplesDirectory = value;
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else {
            outputs.push_back(argument);
        }
    }
    // Help skips all the remaining checks, so it needs neither an output file nor a valid pattern.
    if (options.help) return true;
    // Runs before the examples are considered, so a bad --speed is an error together with
    // --examples too.
    if (!applyOptions(raw, options.pattern, error)) return false;
    if (!options.examplesDirectory.empty()) {
        if (outputs.empty()) return true;
        error = "--examples takes no output file";
        return false;
    }
    if (outputs.size() != 1) {
        error = outputs.empty() ? "no output file given" : "more than one output file given";
        return false;
    }
    options.outputPath = outputs.front();
    // Tested before the general ending check to give a more helpful message. A name ending in
    // .gorixdxf is not caught, as its last four characters are "xdxf". For room.dxf the last 4 of
    // 8 characters are cut and the suggestion is room.gorixdxf.
    if (endsWith(options.outputPath, ".dxf")) {
        error = "the plug-in opens DXF stain files that end in .gorixdxf, not .dxf: name it '" +
                options.outputPath.substr(0, options.outputPath.size() - 4) + ".gorixdxf'";
        return false;
    }
    if (!hasStainFileEnding(options.outputPath)) {
        error = "the output file must end in .nfix, .nfi or .gorixdxf: '" + options.outputPath + "'";
        return false;
    }
    return true;
}

// Returns a string literal, which the caller must not free. The defaults are written out by hand:
// 20 drops, seed 1 and one-wall repeat values set in applyOptions and RawOptions, so a change
// there has to be made here as well.
const char* stainsimUsage()
{
    return "usage: stainsim [OPTION]... OUT.nfix|OUT.nfi|OUT.gorixdxf\n"
           "       stainsim --examples DIR\n"
           "Simulates a bloodstain pattern from a known source: drops flown forward under\n"
           "gravity and air drag until they stain a wall or the floor. Writes the stains as a\n"
           "stain file (the format by the ending of OUT) and the truth beside it as\n"
           "OUT.truth.json.\n"
           "\n"
           "Options:\n"
           "  --pattern NAME          one-wall (default), two-walls or wall-and-floor\n"
           "  --drops N               number of drops (default 20)\n"
           "  --seed S                seed of the draws (default 1)\n"
           "  --source X,Y,Z          source position, m (default: the pattern's)\n"
           "  --blow X,Y,Z,N          a further blow on the same surfaces: N drops from the\n"
           "                          source X,Y,Z, with the next seed (repeatable); the truth\n"
           "                          lists the blows and gives each stain its blow\n"
           "  --speed MIN,MAX         launch speeds, m/s (default 2,6)\n"
           "  --diameter MIN,MAX      drop diameters, m (default 0.0005,0.002)\n"
           "  --fixed-diameter D      every drop of diameter D, m\n"
           "  --no-air-resistance     fly under gravity alone\n"
           "  --angle-noise DEG       standard deviation of the measuring noise on the angles\n"
           "  --width-noise PCT       standard deviation of the noise on the widths, % of them\n"
           "  --max-path L            longest flight from the source, m (default 1.8)\n"
           "  --lead L                DXF: first polyline vertex L m back along the flight\n"
           "                          (default 0.1)\n"
           "  --no-truth              write no truth file\n"
           "  --table T.csv           also write the stains as a stain table for stainimport:\n"
           "                          id, surface, x, y, width, length (m), gamma (degrees,\n"
           "                          the direction of travel), volume (microlitres)\n"
           "  --imagej-table T.csv    also write them as ImageJ's ellipse fit measures them on\n"
           "                          a photograph of each surface: X, Y, Major, Minor\n"
           "                          (pixels, Y downward), Angle (the axis, 0 to 180 degrees)\n"
           "  --scale PX_PER_M        pixels per metre of the ImageJ table (default 5000)\n"
           "  --examples DIR          write every bundled example and its truth into DIR\n"
           "                          (made when missing)\n"
           "  --help                  print this text\n"
           "\n"
           "Prints one line per file written (for a table with the stainimport options that\n"
           "place its surfaces in the room), and a warning on standard error when fewer\n"
           "drops than asked reached a surface. Exit status: 0; 1 when a file or DIR cannot\n"
           "be written, or when no drop reached a surface (nothing is written then); 2 for a\n"
           "usage error.\n";
}

} // namespace stainsim
