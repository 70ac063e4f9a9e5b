// One run of the headless host: the loaded plug-in and the user's actions on
// its files and controls, seen through the tablet and the file manager.
#pragma once

#include "apps/headless/CommandLine.h"
#include "sdk/velmora/PluginLoader.h"

#include <map>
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
    // The plug-in's tab on the tablet, or null.
    velmora::mvTUIElement* pluginTab() const;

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
