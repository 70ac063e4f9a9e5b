/*
 * Runs a plug-in's life in the host: open the module, find its factory, create the object and call
 * its init(), then take it all down in reverse. The plug-in's code lives in the module, so the
 * object must be deleted before the module is closed. Each failed load closes what it opened and
 * leaves both pointers null, so unload() can follow at any time.
 */
#include "sdk/velmora/PluginLoader.h"

#include <dlfcn.h>

#include <cstdio>

namespace velmora {
namespace {

// A plug-in takes its controls and scene nodes with it when it is deleted;
// the host names one that does not.
void reportLeftovers(const std::string& pluginName)
{
    // controls() leaves out the host's own top folder, so a plug-in that removed all of its
    // controls gives 0 here.
    const size_t controls = mvVRTui::instance()->controls().size();
    const unsigned nodes = sylk->getObjectsRoot()->getNumChildren();
    if (controls == 0 && nodes == 0) return;
    std::fprintf(stderr, "velmora: plug-in %s left %zu controls on the tablet and %u nodes in the scene\n",
                 pluginName.c_str(), controls, nodes);
}

} // namespace

PluginLoader::~PluginLoader() { unload(); }

bool PluginLoader::load(const std::string& modulePath, std::string& error)
{
    unload();
    // RTLD_NOW resolves the module's undefined symbols here, so a missing function fails the load
    // instead of a later call. RTLD_LOCAL keeps its symbols out of the lookup for modules opened
    // afterwards.
    module_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        const char* reason = dlerror();
        error = "cannot open plug-in module " + modulePath + ": " + (reason ? reason : "unknown error");
        return false;
    }
    dlerror();
    void* symbol = dlsym(module_, "mvVRPluginInit");
    if (!symbol) {
        error = "plug-in module " + modulePath + " has no mvVRPluginInit";
        dlclose(module_);
        module_ = nullptr;
        return false;
    }
    const auto factory = reinterpret_cast<mvVRPluginInitFunction>(symbol);
    plugin_ = factory();
    if (!plugin_) {
        error = "mvVRPluginInit of " + modulePath + " returned no plug-in";
        dlclose(module_);
        module_ = nullptr;
        return false;
    }
    plugin_->init();
    return true;
}

void PluginLoader::unload()
{
    if (plugin_) {
        // The name is copied because getName() returns a reference into the object deleted on the
        // next line.
        const std::string name = plugin_->getName();
        delete plugin_;
        reportLeftovers(name);
    }
    plugin_ = nullptr;
    if (module_) dlclose(module_);
    module_ = nullptr;
}

} // namespace velmora
