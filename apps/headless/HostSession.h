// One run of the headless host: the loaded plug-in and the user's actions on
// its files and controls, seen through the tablet and the file manager. The
// one place of the host that changes the plug-in: it loads files, fires
// control events and sets the plug-in's options; everything else reads the
// plug-in through its view (plugin/PluginView.h).
#pragma once

#include "apps/headless/CommandLine.h"
#include "origin/fit/OriginMixture.h"
#include "plugin/PluginView.h"
#include "sdk/velmora/PluginLoader.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace headless {

class HostSession {
public:
    // Loads the plug-in module; false with `error` when it cannot be loaded.
    bool loadPlugin(const std::string& modulePath, std::string& error);
    // Unloads the plug-in (deletes it and closes the module).
    void unloadPlugin();
    // Runs one action; false with `error` for a usage error (unknown file,
    // control or value, a slider value outside its range, an unload of a file
    // that is not loaded). A file that cannot be read, or from which the
    // plug-in read no stain, is still handed to the plug-in and noted in
    // `unreadableFiles`.
    bool perform(const Action& action, std::string& error);
    // The files given to load that could not be read or gave no stain, in the
    // order given.
    const std::vector<std::string>& unreadableFiles() const { return unreadableFiles_; }

    // What last gave the drops of `file` one common speed in place of their
    // own: "minError" (its panel's button) or "originVelocity" (the global
    // field, which reaches every file loaded then); empty when nothing did.
    std::string speedsReplacedBy(const std::string& file) const;

    velmora::mvVRPlugin* plugin() const { return loader_.plugin(); }
    // The view of the plug-in's state; none for a plug-in that is not this
    // project's, or before one is loaded.
    std::optional<pluginview::PluginView> view() const { return pluginview::PluginView::of(plugin()); }
    // The plug-in's tab on the tablet, or null.
    velmora::mvTUIElement* pluginTab() const;

    // Hooks the progress lines of long work into the plug-in when `terminal`
    // (standard error is a terminal); otherwise leaves the plug-in silent, so
    // that what goes to a file or a pipe stays as it was.
    void watchProgress(bool terminal);
    // Hands the fit settings of the command line to the plug-in before any
    // file is loaded.
    void applyFitSettings(const FitSettings& settings);
    // Separates every fitted dataset's stains into origins with `options`,
    // on the plug-in's worker pool, and shows the outcome in the fit's label;
    // a dataset without a fit keeps no origins. Shows each dataset's step on
    // the terminal when `terminal`.
    void separateOrigins(const originfit::MixtureOptions& options, bool terminal);

private:
    // Whether a dataset of the plug-in is registered under `file`.
    bool isLoaded(const std::string& file) const;
    // The drops of the dataset last loaded as `file`; -1 without one (or for
    // a plug-in that is not this project's).
    long stainsRead(const std::string& file) const;
    velmora::mvTUIElement* findControl(const Action& action, std::string& error) const;

    velmora::PluginLoader loader_;
    std::vector<std::string> unreadableFiles_;
    std::map<std::string, std::string> speedsReplacedBy_; // file -> the control that replaced its speeds
};

// The module built beside the running program.
std::string defaultPluginPath();

} // namespace headless
