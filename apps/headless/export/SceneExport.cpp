/*
 * Chooses the writer by the path's ending: writeObj and writeGltf get records made from the
 * plugin's view, osgDB gets the host's objects root.
 */
#include "apps/headless/export/SceneExport.h"

#include "apps/headless/export/GltfScene.h"
#include "apps/headless/export/ObjScene.h"
#include "apps/headless/export/SceneRecords.h"
#include "sdk/velmora/VelmoraInterface.h"

#include <osgDB/FileNameUtils>
#include <osgDB/WriteFile>

namespace headless {

bool writeScene(const std::string& path, const std::optional<pluginview::PluginView>& plugin,
                const std::vector<std::optional<osg::Vec3d>>& trueSources, std::string& error)
{
    // In lower case, so ".OBJ" and ".obj" take the same branch.
    const std::string ending = osgDB::getLowerCaseFileExtension(path);
    if (ending == "gltf" || ending == "glb" || ending == "obj") {
        // Without a plugin the list is empty, but the file is still written.
        const std::vector<DatasetRecord> records = plugin ? sceneRecords(*plugin, trueSources) : std::vector<DatasetRecord>();
        if (ending == "obj") return writeObj(path, records, error);
        return writeGltf(path, records, ending == "glb", error);
    }
    const bool written = osgDB::writeNodeFile(*velmora::sylk->getObjectsRoot(), path);
    if (!written) error = "cannot write " + path;
    return written;
}

} // namespace headless
