// The file handler records for the three stain file extensions.
#include "plugin/GorixPlugin.h"

const velmora::FileHandler GorixPlugin::fileHandlers[3] = {
    {nullptr, &GorixPlugin::loadStainFile, &GorixPlugin::unloadStainFile, "nfix"},
    {nullptr, &GorixPlugin::loadStainFile, &GorixPlugin::unloadStainFile, "nfi"},
    {nullptr, &GorixPlugin::loadStainFile, &GorixPlugin::unloadStainFile, "gorixdxf"},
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
