/*
 * Turns the command line of stainimport into an ImportOptions and supplies the help text.
 * `parseImportOptions` walks the arguments once, storing each option as it is met and collecting
 * the remaining words as file names. Checks that depend on several arguments together wait until
 * the walk is over, so options and files may come in any order. The helpers judge a single value
 * each: a file ending, a positive number or a surface. A failure returns false with the reason in
 * `error`, and `options` may by then be partly filled.
 */
#include "tools/stainimport/ImportOptions.h"
#include "sim/CommandText.h"


namespace stainimport {
namespace {

// The format of a stain file by its name's ending; false for an unknown ending.
bool formatOf(const std::string& path, OutputFormat& format)
{
    // The order of the tests does not matter: "room.nfix" ends in "nfix", so it does not match
    // ".nfi". On an unknown ending `format` keeps the value it had.
    if (stainsim::endsWith(path, ".nfix")) format = OutputFormat::Nfix;
    else if (stainsim::endsWith(path, ".nfi")) format = OutputFormat::Nfi;
    else if (stainsim::endsWith(path, ".gorixdxf")) format = OutputFormat::Dxf;
    else return false;
    return true;
}

// A finite number above 0 that fills the whole text.
bool parsePositive(const std::string& text, double& value)
{
    // The comparison runs only once the text has parsed, so it never looks at a number that was
    // not read. Refusing 0 also keeps 0 free to mean "not given" in ImportOptions.
    return stainsim::parseNumber(text, value) && value > 0.0;
}

// Appends one surface in the order given, which matters because the first one serves table rows
// that name none. Names must be unique, since a row refers to its surface by name.
bool addSurface(const std::string& text, std::vector<stainsim::SurfaceFrame>& surfaces, std::vector<std::string>& notes,
                std::string& error)
{
    stainsim::SurfaceFrame frame;
    std::string note;
    // On failure the parser has filled in `error`, and nothing is added to the list.
    if (!stainsim::parseSurfaceFrame(text, frame, error, &note)) return false;
    if (!note.empty()) notes.push_back(note);
    for (const stainsim::SurfaceFrame& known : surfaces) {
        // An exact comparison, so "wall" and "Wall" count as two surfaces.
        if (known.name != frame.name) continue;
        error = "surface " + frame.name + " is given twice";
        return false;
    }
    surfaces.push_back(frame);
    return true;
}

} // namespace

// Kept as text so that it passes through the same parser as a --surface value. Its RIGHT (0,1,0)
// crossed with its UP (0,0,1) gives (1,0,0), the side on which the room lies.
const char* defaultSurface() { return "wall:0,0,0:0,1,0:0,0,1"; }

// Expects a freshly constructed `options`. Surfaces are appended to those already there, and
// selection rules left from an earlier call would make the first --select look like a second one.
bool parseImportOptions(int argc, const char* const* argv, ImportOptions& options, std::string& error)
{
    std::vector<std::string> files;
    stainsim::ArgumentWalk walk(argc, argv);
    while (walk.next()) {
        const std::string& argument = walk.argument();
        std::string value;
        // Both helpers work on the `value` of the current argument and on the caller's `error`, so
        // a branch can simply return false, or return what `badValue` gives.
        auto takeValue = [&]() { return walk.takeValue(value, error); };
        auto badValue = [&]() { return walk.badValue(value, error); };
        if (argument == "--help" || argument == "-h") {
            // Does not end the walk: "--help --nope" still fails with "unknown option --nope".
            options.help = true;
        } else if (argument == "--surface") {
            // May be repeated, each time adding a surface. The || makes sure that addSurface sees
            // only a value that was really taken.
            if (!takeValue() || !addSurface(value, options.surfaces, options.notes, error)) return false;
        } else if (argument == "--decimal-comma") {
            options.decimalComma = true;
        } else if (argument == "--directionality") {
            if (!takeValue()) return false;
            // Without this option the field stays ByTable, a choice that has no spelling of its
            // own here. If the option is repeated, the last one counts.
            if (value == "travel") options.directionality = Directionality::Travel;
            else if (value == "axis") options.directionality = Directionality::Axis;
            else return badValue();
        } else if (argument == "--select") {
            if (!takeValue()) return false;
            // A repetition is recognised by the rules already stored. It is refused rather than
            // merged or allowed to replace the earlier rules.
            if (options.selection.any()) {
                error = "--select is given twice: give all rules in one, separated by commas";
                return false;
            }
            if (!parseSelectionRules(value, options.selection, error)) return false;
        } else if (argument == "--scale" || argument == "--speed" || argument == "--drop-volume") {
            if (!takeValue()) return false;
            double number = 0.0;
            // "--scale 0" is refused here like "--scale abc", because a stored 0 would read as an
            // option that was not given.
            if (!parsePositive(value, number)) return badValue();
            // Exactly one of these three conditions holds, as the branch is entered only for these
            // names. A repeated option overwrites the earlier number.
            if (argument == "--scale") options.unitsPerMetre = number;
            if (argument == "--speed") options.speed = number;
            if (argument == "--drop-volume") options.dropVolumeMicrolitres = number;
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return false;
        } else {
            files.push_back(argument);
        }
    }
    // Comes before the file checks so that --help alone succeeds. The paths are then still empty
    // and no default surface has been added, so the caller must look at `help` first.
    if (options.help) return true;
    // Order gives the two words their roles, the table first and the output second. None or one
    // leads to the first message, three or more to the second.
    if (files.size() != 2) {
        error = files.size() < 2 ? "give a table and an output file" : "more than a table and an output file given";
        return false;
    }
    options.tablePath = files[0];
    options.outputPath = files[1];
    if (!formatOf(options.outputPath, options.format)) {
        error = "the output file must end in .nfix, .nfi or .gorixdxf: '" + options.outputPath + "'";
        return false;
    }
    // Comparing with exactly 0.0 is sound here: the field starts at 0 and parsePositive lets only
    // larger numbers through. The check waits for the end of the walk because --speed may stand
    // after the output file.
    if (options.format == OutputFormat::Nfi && options.speed == 0.0) {
        error = "an NFI file records impact speeds: give --speed M_PER_S";
        return false;
    }
    // The default is added only when no surface was given, never beside others. A successful parse
    // without --help therefore leaves at least one surface in the list.
    if (options.surfaces.empty()) return addSurface(defaultSurface(), options.surfaces, options.notes, error);
    // Success does not mean that a scale was given: only the table's path is known at this point,
    // not its kind, so `unitsPerMetre` may still be 0.
    return true;
}

const char* stainimportUsage()
{
    // Adjacent literals join into one string, so each line needs its own \n. The text is not
    // derived from the parser: a new option or ending must be added in both places. The doubled
    // backslash before xHH prints a single one; alone it would start a hexadecimal escape.
    return "usage: stainimport [--surface NAME:ORIGIN:RIGHT:UP]... [--scale PX_PER_M]\n"
           "                   [--directionality travel|axis] [--speed M_PER_S]\n"
           "                   [--drop-volume MICROLITRES] [--decimal-comma] [--select RULES]\n"
           "                   TABLE.csv OUT.nfix|OUT.nfi|OUT.gorixdxf\n"
           "Turns a table of stains measured on the walls and floors of a room into a\n"
           "stain file that the plug-in opens (the format by the ending of OUT).\n"
           "\n"
           "The table names its columns in a header line (any case; separated by commas,\n"
           "tabs or semicolons):\n"
           "  stain table:   x, y (m on the surface, along RIGHT and UP), width, length (m),\n"
           "                 gamma (degrees counter-clockwise from RIGHT to the direction of\n"
           "                 travel); optional alpha (impact angle, degrees; otherwise\n"
           "                 asin(width / length)), surface (a --surface NAME; otherwise the\n"
           "                 first), id, volume (the drop's volume, microlitres), solidity\n"
           "                 (0 to 1, as ImageJ's Shape descriptors give it)\n"
           "  ImageJ table:  X, Y (pixels, Y downward), Major, Minor (pixels), Angle (the\n"
           "                 major axis, degrees counter-clockwise from x, 0 to 180), as\n"
           "                 Analyze > Measure with Fit ellipse and Centroid writes them;\n"
           "                 needs --scale; surface, id, alpha, volume as above\n"
           "\n"
           "Options:\n"
           "  --surface NAME:ORIGIN:RIGHT:UP\n"
           "                   a surface of the room: a point (m, z up) and two perpendicular\n"
           "                   unit vectors in it, RIGHT and UP as seen from the room, e.g.\n"
           "                   wall:0,0,0:0,1,0:0,0,1 (the default) or floor:0,0,0:1,0,0:0,1,0;\n"
           "                   RIGHT x UP points into the room. Walls and floors only. Given\n"
           "                   once or more, exactly these surfaces; the first is the default.\n"
           "                   For an ImageJ table ORIGIN is the image's top-left corner.\n"
           "  --scale PX_PER_M pixels per metre of an ImageJ table (of a calibrated image:\n"
           "                   its units per metre, 1000 for mm)\n"
           "  --directionality travel|axis\n"
           "                   travel: gamma is the direction of travel (default for stain\n"
           "                   tables); axis: only the stain's axis is known, and the drop is\n"
           "                   taken to travel away from the area of convergence of the axes on\n"
           "                   its surface (default for ImageJ tables)\n"
           "  --speed M_PER_S  the impact speed an NFI file records for every stain (needed\n"
           "                   for .nfi)\n"
           "  --drop-volume MICROLITRES\n"
           "                   the drop volume of rows without a volume (.nfix needs one)\n"
           "  --decimal-comma  the table writes its numbers with a decimal comma (0,5); its\n"
           "                   fields are then separated by tabs or semicolons\n"
           "  --select RULES   keep only the stains the rules choose (default: every row);\n"
           "                   RULES separated by commas, applied in this order:\n"
           "                     min-width=MM         at least MM millimetres wide\n"
           "                     elongation=LOW:HIGH  length / width from LOW to HIGH\n"
           "                                          (either may be left out: 1.2: or :4)\n"
           "                     min-solidity=S       solidity of at least S (needs the\n"
           "                                          table's solidity column)\n"
           "                     best=N               the N of highest quality, the quality\n"
           "                                          length cos(alpha) / sqrt(1 + sin^2(alpha))\n"
           "                                          (times the solidity when the table has\n"
           "                                          one): how little alpha moves for an\n"
           "                                          error on the axes\n"
           "                   The rules and the rows kept and left out are printed, and\n"
           "                   written into the first comment of a .nfix or .gorixdxf file.\n"
           "  --help           print this text\n"
           "\n"
           "A .gorixdxf file holds lead lines without speeds (the plug-in's speed slider and\n"
           "\"minError\" give them); .nfix holds the widths, the plug-in solves the speeds.\n"
           "Rows that cannot be used are skipped with TABLE:LINE: reason on standard error\n"
           "(cells quoted as short excerpts, control bytes as \\xHH). A table that is a\n"
           "directory, empty, UTF-16 text or has a line longer than 1 MiB is not read.\n"
           "The stain file is written to a temporary file beside OUT and renamed at the end.\n"
           "Exit status: 0; 1 when the table cannot be read, has no usable row or OUT cannot\n"
           "be written; 2 for a usage error.\n";
}

} // namespace stainimport
