// A plug-in module that leaves something behind when it is deleted, for the
// host's report of leftovers: built once leaving one tablet control
// (GORIX_LEAVES_CONTROL) and once leaving one scene node (GORIX_LEAVES_NODE).
#include "sdk/velmora/VelmoraInterface.h"

#include <osg/Group>

namespace {

class LeftoverPlugin : public velmora::mvVRPlugin {
public:
    LeftoverPlugin() : velmora::mvVRPlugin("Leftover") {}

    // Creates what the destructor then forgets on purpose; the test removes it.
    bool init() override
    {
#if GORIX_LEAVES_CONTROL
        new velmora::mvTUILabel("left behind", velmora::mvVRTui::instance()->topFolder->getID());
#endif
#if GORIX_LEAVES_NODE
        velmora::sylk->getObjectsRoot()->addChild(new osg::Group);
#endif
        return true;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) velmora::mvVRPlugin* mvVRPluginInit()
{
    return new LeftoverPlugin;
}
