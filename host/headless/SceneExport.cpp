#include "host/headless/SceneExport.h"

#include "dataset/Gorix.h"
#include "host/headless/GltfScene.h"
#include "host/headless/SceneRecords.h"
#include "host/headless/TextEncoding.h"
#include "host/velmora/VelmoraInterface.h"
#include "plugin/GorixPlugin.h"

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osgDB/FileNameUtils>
#include <osgDB/WriteFile>

namespace headless {
namespace {

// Every dataset's group below a group named after its file, so that the
// written file names each file's part, all turned from the scene's z up to
// the y up that OBJ readers expect (OpenSceneGraph's own reader turns it
// back): (x, y, z) becomes (x, z, -y). The datasets' nodes are shared, not
// changed.
osg::ref_ptr<osg::Group> namedDatasets(const GorixPlugin* plugin)
{
    osg::ref_ptr<osg::MatrixTransform> root = new osg::MatrixTransform;
    root->setName("Gorix");
    root->setMatrix(osg::Matrixd(1.0, 0.0, 0.0, 0.0,   // x stays x
                                 0.0, 0.0, -1.0, 0.0,  // y becomes -z
                                 0.0, 1.0, 0.0, 0.0,   // z becomes y
                                 0.0, 0.0, 0.0, 1.0));
    if (!plugin) return root;
    for (const Gorix* dataset : plugin->datasets) {
        osg::ref_ptr<osg::Group> named = new osg::Group;
        named->setName(validUtf8(dataset->fileNameLabel->getName()));
        named->addChild(dataset->datasetGroup.get());
        root->addChild(named.get());
    }
    return root;
}

} // namespace

bool writeScene(const std::string& path, const GorixPlugin* plugin, std::string& error)
{
    const std::string ending = osgDB::getLowerCaseFileExtension(path);
    if (ending == "gltf" || ending == "glb") {
        const std::vector<DatasetRecord> records = plugin ? sceneRecords(*plugin) : std::vector<DatasetRecord>();
        return writeGltf(path, records, ending == "glb", error);
    }
    const bool written = ending == "obj" ? osgDB::writeNodeFile(*namedDatasets(plugin), path)
                                         : osgDB::writeNodeFile(*velmora::sylk->getObjectsRoot(), path);
    if (!written) error = "cannot write " + path;
    return written;
}

} // namespace headless
