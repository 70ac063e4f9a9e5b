// The file handler records for the three stain file extensions.
#include "plugin/GorixPlugin.h"

#include "io/StainFormat.h"

static_assert(stain::kFormatCount == 3, "one file handler record for every stain file extension");

// In the order of the extension table, which is the order of registration.
const velmora::FileHandler GorixPlugin::fileHandlers[3] = {
    {nullptr, &GorixPlugin::loadStainFile, &GorixPlugin::unloadStainFile, stain::kFormatExtensions[0].extension},
    {nullptr, &GorixPlugin::loadStainFile, &GorixPlugin::unloadStainFile, stain::kFormatExtensions[1].extension},
    {nullptr, &GorixPlugin::loadStainFile, &GorixPlugin::unloadStainFile, stain::kFormatExtensions[2].extension},
};

int GorixPlugin::loadStainFile(const char* fileName, osg::Group* parent)
{
    if (!fileName || !plugin) return 0;
    return plugin->loadDataset(fileName, parent);
}

int GorixPlugin::unloadStainFile(const char* fileName)
{
    if (!fileName || !plugin) return 1;
    return plugin->unloadDataset(fileName);
}
