/*
 * Turns the argument vector into an Options record and holds the text of --help. parseCommandLine
 * pulls arguments one at a time from an ArgumentWalk: plain options fill a field, while --set,
 * --press, --unload and bare file names append an Action, so options.actions keeps the order of
 * the command line. Values with a format of their own go through the small parsers above it, which
 * write through a reference and, on bad input, fill error and return false. The first failure ends
 * the parse, so options can be partly filled then and is complete only after a true return.
 */
#include "apps/headless/CommandLine.h"

#include "origin/fit/OriginMixture.h"
#include "parallel/WorkerPool.h"
#include "sim/CommandText.h"

#include <algorithm>
#include <cstdlib>

namespace headless {
namespace {

// Splits "[FILE:]NAME" at the last colon; FILE is empty without one.
void splitTarget(const std::string& target, std::string& file, std::string& name)
{
    // Taking the last colon lets FILE hold colons itself: "a:b.nfi:velocity" gives FILE "a:b.nfi"
    // and NAME "velocity". In return a NAME that holds a colon is cut there.
    const size_t colon = target.rfind(':');
    // An empty file is what Action::onPanel tests, so a target without a colon addresses the
    // global tab. The string is cleared because the caller's may already hold something.
    if (colon == std::string::npos) {
        file.clear();
        name = target;
        return;
    }
    // ":NAME" leaves file empty too and so also means the global tab. "FILE:" leaves name empty,
    // which parseSet rejects.
    file = target.substr(0, colon);
    name = target.substr(colon + 1);
}

using stainsim::parseNumber;

// "ANGLE_DEG,WIDTH_PERCENT", both above 0.
bool parseFitNoise(const std::string& text, FitSettings& fit, std::string& error)
{
    // "3,7" gives angleDegrees 3 and widthPercent 7. The comma test comes first in the chain, so
    // text without one never reaches the substr calls. The numbers land in fit before their range
    // is checked, so after a false return fit may hold rejected values; noiseGiven is set only on
    // success and is the flag to go by.
    const size_t comma = text.find(',');
    const bool parsed = comma != std::string::npos && parseNumber(text.substr(0, comma), fit.angleDegrees) &&
                        parseNumber(text.substr(comma + 1), fit.widthPercent);
    // The negated form !(x > 0) also refuses a NaN, for which x <= 0 would be false and let it
    // pass.
    if (!parsed || !(fit.angleDegrees > 0.0) || !(fit.widthPercent > 0.0)) {
        error = "--fit-noise needs ANGLE_DEG,WIDTH_PERCENT, both above 0, got '" + text + "'";
        return false;
    }
    fit.noiseGiven = true;
    return true;
}

bool parseFitFloor(const std::string& text, FitSettings& fit, std::string& error)
{
    if (!parseNumber(text, fit.floorMetres) || fit.floorMetres < 0.0) {
        error = "--fit-floor needs METRES, 0 or more, got '" + text + "'";
        return false;
    }
    fit.floorGiven = true;
    return true;
}

// "LO:HI", launch speeds in m/s with 0 < LO <= HI.
bool parseFitSpeed(const std::string& text, FitSettings& fit, std::string& error)
{
    // Works like parseFitNoise with a colon as the separator, and likewise writes both bounds
    // before judging them.
    const size_t colon = text.find(':');
    const bool parsed = colon != std::string::npos && parseNumber(text.substr(0, colon), fit.launchSpeedLow) &&
                        parseNumber(text.substr(colon + 1), fit.launchSpeedHigh);
    // "5:5" passes as a range of one speed, while "0:5" and "6:5" fail. HI needs no test of its
    // own against 0, since LO above 0 and LO <= HI imply it.
    if (!parsed || !(fit.launchSpeedLow > 0.0) || !(fit.launchSpeedLow <= fit.launchSpeedHigh)) {
        error = "--fit-speed needs LO:HI in m/s with 0 < LO <= HI, got '" + text + "'";
        return false;
    }
    fit.launchSpeedGiven = true;
    return true;
}

// Fills a Set action from NAME=VALUE or FILE:NAME=VALUE. The first equals sign separates, so VALUE
// may contain more of them but FILE and NAME cannot. On a false return the action may be half
// filled and must be dropped, as parseCommandLine does.
bool parseSet(const std::string& argument, Action& action, std::string& error)
{
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        error = "--set needs NAME=VALUE or FILE:NAME=VALUE, got '" + argument + "'";
        return false;
    }
    action.kind = Action::Kind::Set;
    // Only the part before the equals sign is split, so a colon inside VALUE stays in the value:
    // "a.nfi:velocity=5" gives file "a.nfi", name "velocity" and value "5".
    splitTarget(argument.substr(0, equals), action.file, action.name);
    action.value = argument.substr(equals + 1);
    // Both "=5" and "a.nfi:=5" end here. An empty VALUE, as in "velocity=", passes, because
    // whether a value suits its control is judged in HostSession::perform, where the control is
    // known.
    if (action.name.empty()) {
        error = "--set without a control name: '" + argument + "'";
        return false;
    }
    return true;
}

// A thread count: a whole number of decimal digits from 0 to the pool's
// limit.
bool isThreadCount(const std::string& text)
{
    // Three characters are enough for the limit of 256 and keep atoi far from overflow, the
    // largest possible value being 999. Leading zeros pass within that length: "007" counts as 7,
    // but "0256" is refused.
    if (text.empty() || text.size() > 3) return false;
    // The digit test keeps out signs, blanks and trailing letters, which atoi would skip or
    // ignore: without it "8x" would pass as 8.
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return std::atoi(text.c_str()) <= threads::kMaxLanes;
}

// --origins: "auto" (0) or a whole number of origins from 1 to kMaxOrigins.
bool parseOrigins(const std::string& text, int& origins, std::string& error)
{
    // 0 stands for auto in Options::origins, so the numeral "0" must not get through below, or it
    // would silently mean auto.
    if (text == "auto") {
        origins = 0;
        return true;
    }
    // all_of is true for an empty range, hence the separate test for empty text. Two characters at
    // most keep atoi within range.
    const bool digits = !text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    // Text that is not a short run of digits becomes 0 and falls below the lower bound, so one
    // test and one message serve both bad text and a bad number: "x", "" and "0" all fail there,
    // while "03" gives 3.
    const int value = digits ? std::atoi(text.c_str()) : 0;
    if (value < 1 || value > originfit::kMaxOrigins) {
        error = "--origins needs auto or a whole number from 1 to " + std::to_string(originfit::kMaxOrigins) +
                ", got '" + text + "'";
        return false;
    }
    origins = value;
    return true;
}

} // namespace

// Walks the arguments once, left to right. A single-valued option given twice keeps the later
// value, whereas --truth and the actions add up. --help only sets a flag and does not stop the
// walk, so a bad argument after it still makes the parse fail.
bool parseCommandLine(int argc, const char* const* argv, Options& options, std::string& error)
{
    stainsim::ArgumentWalk walk(argc, argv);
    while (walk.next()) {
        const std::string& argument = walk.argument();
        // Binds the walk and the shared error, so each branch can return false at once when no
        // value could be taken.
        auto takeValue = [&](std::string& into) { return walk.takeValue(into, error); };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--tab") {
            options.printTab = true;
        } else if (argument == "--json") {
            options.printJson = true;
        } else if (argument == "--plugin") {
            if (!takeValue(options.pluginPath)) return false;
        } else if (argument == "--set") {
            std::string text;
            if (!takeValue(text)) return false;
            Action action;
            // The action is appended only once it has been parsed in full, so a rejected --set
            // leaves no half-filled entry in the list.
            if (!parseSet(text, action, error)) return false;
            options.actions.push_back(action);
        } else if (argument == "--press") {
            std::string text;
            if (!takeValue(text)) return false;
            Action action;
            action.kind = Action::Kind::Press;
            // The target is split as for --set: "a.nfi:minError" goes to a panel, "wrteResults" to
            // the global tab. Whether such a button exists is settled in HostSession::findControl,
            // against the controls the tab shows when the action's turn comes.
            splitTarget(text, action.file, action.name);
            options.actions.push_back(action);
        } else if (argument == "--unload") {
            Action action;
            action.kind = Action::Kind::Unload;
            // The value is the file name as a whole and is not split, so colons in it are kept.
            if (!takeValue(action.file)) return false;
            options.actions.push_back(action);
        } else if (argument == "--truth") {
            std::string path;
            if (!takeValue(path)) return false;
            options.truthFiles.push_back(path);
        } else if (argument == "--scene") {
            if (!takeValue(options.scenePath)) return false;
        } else if (argument == "--fit-noise") {
            std::string text;
            // The short circuit runs the parser only on a value that was really taken.
            if (!takeValue(text) || !parseFitNoise(text, options.fit, error)) return false;
        } else if (argument == "--fit-speed") {
            std::string text;
            if (!takeValue(text) || !parseFitSpeed(text, options.fit, error)) return false;
        } else if (argument == "--fit-floor") {
            std::string text;
            if (!takeValue(text) || !parseFitFloor(text, options.fit, error)) return false;
        } else if (argument == "--origins") {
            std::string text;
            if (!takeValue(text) || !parseOrigins(text, options.origins, error)) return false;
        } else if (argument == "--snapshot") {
            if (!takeValue(options.snapshotPath)) return false;
        } else if (argument == "--threads") {
            // The count stays text after the check, because an empty string must remain distinct
            // from "0": empty leaves GORIX_THREADS as it is, while 0 asks for one thread per core.
            if (!takeValue(options.threads)) return false;
            if (!isThreadCount(options.threads)) {
                error = "--threads needs a whole number from 0 (one per core) to " + std::to_string(threads::kMaxLanes) +
                        ", got '" + options.threads + "'";
                return false;
            }
        } else if (argument == "--report") {
            if (!takeValue(options.reportPath)) return false;
        } else if (argument == "--case-id") {
            if (!takeValue(options.caseId)) return false;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            // Only a double dash marks an option here, so "--" alone is reported as unknown. Text
            // with a single dash, other than -h, goes on to the last branch and is taken as a file
            // name.
            error = "unknown option " + argument;
            return false;
        } else {
            // Neither the existence of the file nor its ending is checked while parsing;
            // HostSession::perform does that when the action's turn comes. The argument is not
            // split at a colon.
            Action action;
            action.kind = Action::Kind::Load;
            action.file = argument;
            options.actions.push_back(action);
        }
    }
    return true;
}

// Returns a string literal, which lives as long as the program and must not be freed. The ranges
// and defaults in it are plain words, so whoever changes one in the code has to change it here
// too.
const char* usageText()
{
    // The text spells out "at most 256", so a change of kMaxLanes stops the build here until the
    // words follow.
    static_assert(threads::kMaxLanes == 256, "--help names the thread limit");
    return "usage: velmora-headless [ACTION | OPTION]...\n"
           "Plays the Velmora host on a shell: loads the stain plug-in, opens stain files\n"
           "through its file handlers and delivers tablet events, in the order given.\n"
           "\n"
           "Actions:\n"
           "  FILE                      open FILE (.nfi, .nfix, .gorixdxf) with a null parent\n"
           "  --set NAME=VALUE          change a control of the global tab, found by its text:\n"
           "                            \"Air Resistance=off\", angleEdit=10, originVelocity=12\n"
           "                            (toggles take on/off; originVelocity takes m/s from 0 to\n"
           "                            below the break-up speed of the smallest drop, about 22 m/s,\n"
           "                            angleEdit degrees from 0 to 180)\n"
           "  --set FILE:NAME=VALUE     change a control of FILE's panel: velocity,\n"
           "                            originVelocity, length, rhoEdit, viscosityEdit,\n"
           "                            surfaceTensionEdit, lineColor=R,G,B,A\n"
           "  --press NAME              press a push button of the global tab (wrteResults)\n"
           "  --press FILE:NAME         press a push button of FILE's panel (minError)\n"
           "  --unload FILE             close FILE\n"
           "\n"
           "Options:\n"
           "  --plugin PATH             the plug-in module (default: libgorix.so beside this program)\n"
           "  --truth FILE              a truth file (JSON with \"source\":[x,y,z], metres) of a\n"
           "                            simulated pattern. FILE belongs to the dataset loaded as FILE\n"
           "                            minus \".truth.json\"; a dataset with no such --truth takes\n"
           "                            STAIN.truth.json beside its stain file STAIN, else the one\n"
           "                            --truth file that names no loaded dataset. A truth adds a\n"
           "                            line after the label line, e.g.\n"
           "                            \"  truth: 0.012 m from source (dx=0.003 dy=-0.010 dz=0.005)\"\n"
           "                            (estimate minus source, metres), and \"truth\" to --json\n"
           "  --scene OUT               at the end, write the scene: OUT.gltf or OUT.glb (glTF 2.0,\n"
           "                            a node per file with its trajectories, stains, origin\n"
           "                            marker, fit region, true source and straight-line estimate,\n"
           "                            metres, y up), OUT.obj (Wavefront OBJ with its .mtl, the\n"
           "                            groups FILE/trajectories, FILE/stains, ... alike), or the\n"
           "                            objects root as it is, z up, for osgviewer (.osgt, .osgb, ...)\n"
           "  --snapshot OUT.png        at the end, render the scene offscreen (surfaceless EGL, no\n"
           "                            X server) in four views, 1600 x 1240 pixels: from above, from\n"
           "                            the side, from the front and in perspective, with metre grids,\n"
           "                            the stains, the trajectories, the origin spheres, the fits'\n"
           "                            90 % regions and the true sources, and a legend\n"
           "  --fit-noise A,W           the measuring noise the origin fit assumes: angles within A\n"
           "                            degrees, widths within W % (default 3,7)\n"
           "  --fit-floor METRES        the systematic floor added on every axis of the fit's\n"
           "                            90 % region (default 0.015)\n"
           "  --fit-speed LO:HI         the range (m/s) that holds the common launch speed at 90 %,\n"
           "                            where it is known from elsewhere: the prior of the speed the\n"
           "                            fit estimates for drops whose speed nothing measured (DXF)\n"
           "  --origins auto|K          how many origins the stains are separated into, where a\n"
           "                            wall may hold several blows: auto (the default) chooses 1 to\n"
           "                            4 by the stains' fit; K from 1 to 4 asks for that many (fewer\n"
           "                            where the stains do not support them); 1 is the single fit\n"
           "  --threads N               worker threads for the plug-in (sets GORIX_THREADS before\n"
           "                            it loads): 1 none, the default; 0 one per core; at most 256\n"
           "  --report OUT.html         at the end, write the case report: one HTML page that needs\n"
           "                            nothing beside it, with the input files' SHA-256, every\n"
           "                            control's value, the estimates (and their distances to the\n"
           "                            true sources), a 3-D view, the four snapshot views and the\n"
           "                            table of the stains; its numbers are those of --json\n"
           "  --case-id ID              the case identifier the report names on every printed\n"
           "                            page (default: the first stain file's name)\n"
           "  --tab                     at the end, print the tab: row, column, kind, text, value\n"
           "  --json                    at the end, print the state as JSON instead of label lines\n"
           "  --help                    print this text\n"
           "\n"
           "Default output: one line \"FILE: LABEL\" per live dataset in load order, LABEL being\n"
           "its origin label, then its truth line (with a truth) and its fit line, e.g.\n"
           "\"  fit: 1.000 0.200 1.199, per axis \u00b10.056 0.027 0.037 (90 %), 90 % region:\n"
           "semi-axes 0.041 0.052 0.089, 20 drops, 0 down-weighted, speeds measured\" (with a\n"
           "truth followed by its distance from the source and whether the source lies inside\n"
           "the 90 % region; \"per axis\" holds each coordinate alone nine times in ten, the\n"
           "region all three).\n"
           "The plug-in's diagnostics go to standard error, and so do the host's lines on\n"
           "what it wrote (\"velmora-headless: wrote results file PATH\", \"wrote scene OUT\",\n"
           "\"wrote snapshot OUT\") and, when standard error is a terminal, the progress of\n"
           "a minError search (\"candidate K of 361\", the best speed so far).\n"
           "Exit status: 0; 1 when the plug-in cannot be loaded, and when a stain file given\n"
           "to load cannot be read or gives no stain (the rest of the run still completes\n"
           "then); 2 for a usage\n"
           "error (no arguments, an option without its value, an unknown option, control or\n"
           "dataset, a value that does not fit the control or lies outside a slider's range,\n"
           "--unload of a file that is not loaded), and when a truth file cannot be read,\n"
           "the scene, the snapshot or the report cannot be written, or the snapshot cannot\n"
           "be rendered (no EGL display); the rest of the run still completes then.\n";
}

} // namespace headless
