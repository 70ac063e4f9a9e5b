// The loaded files' scene as glTF 2.0, the format that 3-D tools and web
// viewers open: a file to lay over the laser scan of the room.
//
// Layout: one scene with a root node "Gorix"; below it one node per file,
// named after it, with child nodes "trajectories" (a mesh of one line strip
// per drop, with its colours per point as COLOR_0), "stains" (one point per
// stain), "origin marker" (the sphere, a triangle mesh) and, when there is
// one, "fit region" (the fitted ellipsoid), "true source" and "straight-line
// estimate" (crosses of three lines), each material named after its part
// and in its colour (PictureColours.h). Metres; glTF's y axis up, so a
// scene point (x, y, z) is written as (x, z, -y).
#pragma once

#include "apps/headless/export/EllipsoidMesh.h"
#include "apps/headless/export/SceneRecords.h"

#include <string>
#include <vector>

namespace headless {

// Writes `datasets` to `path` as glTF: text with the buffer embedded
// (".gltf") or binary (`binary`, ".glb"). Parts that glTF cannot hold are
// left out: a drop with fewer than two finite points draws no line, a stain
// that is not finite no point, a marker without a positive finite size no
// mesh. False with `error` when the file cannot be written.
bool writeGltf(const std::string& path, const std::vector<DatasetRecord>& datasets, bool binary, std::string& error);

} // namespace headless
