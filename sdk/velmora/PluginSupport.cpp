// The plug-in base class and the support object with the scene's objects root.
#include "sdk/velmora/VelmoraInterface.h"

namespace velmora {

mvVRPluginSupport::mvVRPluginSupport() : objectsRoot_(new osg::ClipNode)
{
    objectsRoot_->setName("OBJECTS_ROOT");
}

mvVRPluginSupport::~mvVRPluginSupport() = default;

namespace {
mvVRPluginSupport& hostSupport()
{
    static mvVRPluginSupport support;
    return support;
}
} // namespace

mvVRPluginSupport* sylk = &hostSupport();

mvVRPlugin::mvVRPlugin(const std::string& name) : name_(name) {}

mvVRPlugin::~mvVRPlugin() = default;

bool mvVRPlugin::init() { return true; }

void mvVRPlugin::preFrame() {}

void mvVRPlugin::postFrame() {}

} // namespace velmora
