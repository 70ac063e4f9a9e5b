// velmora-headless: plays the Velmora host on a shell, so that the stain
// plug-in can be driven without a renderer.
#include "CommandLine.h"
#include "HostSession.h"
#include "SceneExport.h"
#include "StateReport.h"

#include <cstdio>

namespace {

// Also the status when an action fails or the scene cannot be written.
constexpr int kExitUsage = 2;
constexpr int kExitNoPlugin = 1;

int usageError(const std::string& message)
{
    std::fprintf(stderr, "velmora-headless: %s (see --help)\n", message.c_str());
    return kExitUsage;
}

// Must run while the plug-in is loaded, since it reads the plug-in's own objects. The tab is
// printed for whichever plug-in is loaded; the dataset reports need the project's own.
void printFinalState(const headless::Options& options, const headless::HostSession& session)
{
    const GorixPlugin* gorix = headless::inspectablePlugin(session.plugin());
    if (options.printTab) {
        if (const velmora::mvTUIElement* tab = session.pluginTab()) headless::printTab(*tab, stdout);
    }
    if (!gorix) return;
    if (options.printJson)
        headless::printJson(*gorix, stdout);
    else
        headless::printLabelLines(*gorix, stdout);
}

} // namespace

int main(int argc, char** argv)
{
    headless::Options options;
    std::string error;
    if (!headless::parseCommandLine(argc, argv, options, error)) return usageError(error);
    if (options.help) {
        std::fputs(headless::usageText(), stdout);
        return 0;
    }

    headless::HostSession session;
    const std::string modulePath = options.pluginPath.empty() ? headless::defaultPluginPath() : options.pluginPath;
    if (!session.loadPlugin(modulePath, error)) {
        std::fprintf(stderr, "velmora-headless: %s\n", error.c_str());
        return kExitNoPlugin;
    }

    // Actions run in the order given, and the first failure ends the run without a report or a
    // scene, though the plug-in is still unloaded.
    for (const headless::Action& action : options.actions) {
        if (session.perform(action, error)) continue;
        session.unloadPlugin();
        return usageError(error);
    }

    printFinalState(options, session);
    // The report is printed before the scene is written, so a failed write changes the exit status
    // but does not lose the report.
    int status = 0;
    if (!options.scenePath.empty() && !headless::writeScene(options.scenePath)) {
        std::fprintf(stderr, "velmora-headless: cannot write the scene to %s\n", options.scenePath.c_str());
        status = kExitUsage;
    }
    // Pushes the report out before the plug-in's unloading code runs.
    std::fflush(stdout);
    session.unloadPlugin();
    return status;
}
