// Writes the host's scene to a file that a scene viewer or another 3-D tool
// opens.
#pragma once

#include <string>

class GorixPlugin;

namespace headless {

// Writes the scene to `path`, the format by its ending: ".gltf" and ".glb"
// (glTF 2.0, see GltfScene.h) and ".obj" (Wavefront OBJ with its ".mtl"
// beside it, through OpenSceneGraph's writer) hold every dataset of `plugin`
// below a group named after its file, in metres with y up (a scene point
// (x, y, z) is written as (x, z, -y)); any other ending (".osgt", ".osgb", ".osg", ...) gets the objects root
// through osgDB. Without `plugin` (a module that is not this project's) the
// glTF and OBJ files hold no dataset. False with `error` when the file cannot
// be written.
bool writeScene(const std::string& path, const GorixPlugin* plugin, std::string& error);

} // namespace headless
