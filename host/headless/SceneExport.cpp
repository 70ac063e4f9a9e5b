#include "SceneExport.h"

#include "VelmoraInterface.h"

#include <osgDB/WriteFile>

namespace headless {

bool writeScene(const std::string& path)
{
    return osgDB::writeNodeFile(*velmora::sylk->getObjectsRoot(), path);
}

} // namespace headless
