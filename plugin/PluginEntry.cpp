// The module's only export: the host's factory for the plug-in object.
#include "plugin/GorixPlugin.h"

extern "C" __attribute__((visibility("default"))) velmora::mvVRPlugin* mvVRPluginInit()
{
    return new GorixPlugin;
}
