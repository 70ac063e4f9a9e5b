#include "host/headless/SceneExport.h"

#include "host/velmora/VelmoraInterface.h"

#include <osgDB/WriteFile>

namespace headless {

bool writeScene(const std::string& path)
{
    return osgDB::writeNodeFile(*velmora::sylk->getObjectsRoot(), path);
}

} // namespace headless
