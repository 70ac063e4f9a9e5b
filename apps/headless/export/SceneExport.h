// Writes the host's scene to a file that a scene viewer or another 3-D tool
// opens.
#pragma once

#include "plugin/PluginView.h"

#include <osg/Vec3d>

#include <optional>
#include <string>
#include <vector>

namespace headless {

// Writes the scene to `path`, the format by its ending: ".gltf" and ".glb"
// (glTF 2.0, see GltfScene.h) and ".obj" (Wavefront OBJ with its ".mtl"
// beside it, ObjScene.h) hold every dataset of `plugin` below a group named
// after its file, in metres with y up (a scene point (x, y, z) is written as
// (x, z, -y)); any other ending (".osgt", ".osgb", ".osg", ...) gets the
// objects root through osgDB. Without `plugin` (a module that is not this project's) the
// glTF and OBJ files hold no dataset. False with `error` when the file cannot
// be written.
// `trueSources`: per live dataset in load order, its true source or none
// (glTF and OBJ mark it with a cross of its own).
bool writeScene(const std::string& path, const std::optional<pluginview::PluginView>& plugin,
                const std::vector<std::optional<osg::Vec3d>>& trueSources, std::string& error);

} // namespace headless
