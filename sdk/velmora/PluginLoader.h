// Loads a plug-in module into the host process and unloads it again.
#pragma once

#include "sdk/velmora/VelmoraInterface.h"

#include <string>

namespace velmora {

// Opens a plug-in module, creates its plug-in through mvVRPluginInit and runs
// init(); unload() deletes the plug-in and closes the module. A missing module
// or factory is reported through the error text, never a crash.
class PluginLoader {
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // False, with `error` naming the problem, when the module cannot be opened,
    // lacks the factory, or the factory returns null. Unloads a plug-in that
    // is already loaded first.
    bool load(const std::string& modulePath, std::string& error);
    // Deletes the plug-in and closes the module; does nothing when none is loaded.
    void unload();

    mvVRPlugin* plugin() const { return plugin_; }

private:
    void* module_ = nullptr;
    mvVRPlugin* plugin_ = nullptr;
};

} // namespace velmora
