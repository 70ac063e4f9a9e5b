// The command line of velmora-headless: actions in the order given, and what
// to print at the end.
#pragma once

#include <string>
#include <vector>

namespace headless {

struct Action {
    enum class Kind { Load, Set, Press, Unload };
    Kind kind = Kind::Load;
    std::string file;  // the dataset's file (Load, Unload; Set and Press on a panel)
    std::string name;  // the control's text (Set, Press)
    std::string value; // the value text (Set)
    bool onPanel() const { return !file.empty(); }
};

// The origin fit's settings from --fit-noise and --fit-floor; unset ones keep
// the plug-in's own.
struct FitSettings {
    bool noiseGiven = false;
    double angleDegrees = 0.0;  // σ of the measured angles, degrees
    double widthPercent = 0.0;  // σ of the measured widths, % of them
    bool floorGiven = false;
    double floorMetres = 0.0;   // m, the systematic floor of the 90 % region
    bool launchSpeedGiven = false;
    double launchSpeedLow = 0.0;  // m/s, --fit-speed LO:HI: the range of the common launch speed at 90 %
    double launchSpeedHigh = 0.0; // m/s
};

struct Options {
    std::string pluginPath; // empty: the module beside the program
    std::vector<Action> actions;
    std::vector<std::string> truthFiles;
    std::string scenePath;
    std::string snapshotPath;
    std::string threads; // --threads: GORIX_THREADS for the plug-in; empty: left as it is
    std::string reportPath; // the case report's HTML page; empty: none
    std::string caseId;     // --case-id: the report's case identifier; empty: the first stain file's name
    bool printTab = false;
    bool printJson = false;
    FitSettings fit;
    int origins = 0;        // --origins: 0 chooses how many (auto); else that many
    bool help = false;
};

// Parses the arguments; false with `error` naming the problem.
bool parseCommandLine(int argc, const char* const* argv, Options& options, std::string& error);

// The text of --help.
const char* usageText();

} // namespace headless
