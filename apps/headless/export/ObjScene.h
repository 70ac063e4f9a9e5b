// The loaded files' scene as Wavefront OBJ with its MTL beside it, for 3-D
// tools that read no glTF: the same records and colours as the glTF scene
// (GltfScene.h).
//
// Layout: one object "Gorix"; per file (FILE its name without the folder) the
// groups FILE/trajectories (a line
// per drop, its vertices coloured per point), FILE/stains (a point per
// stain), FILE/origin_marker (the sphere), FILE/fit_region (the fitted
// ellipsoid), FILE/true_source and FILE/straight-line_estimate (crosses of
// three lines), each part only where there is one. Group names have no white
// space (OBJ splits group names at it): white space in a file name becomes
// '_'. Materials: Kd the colour, d its opacity and Tr = 1 - d, for readers of
// either. Metres, y up: a scene point (x, y, z) is written (x, z, -y).
#pragma once

#include "apps/headless/export/SceneRecords.h"

#include <string>
#include <vector>

namespace headless {

// Writes `datasets` to `path` (".obj") and the materials beside it (the same
// name ending in ".mtl"). Parts that OBJ cannot hold are left out, as
// writeGltf leaves them. False with `error` when a file cannot be written.
bool writeObj(const std::string& path, const std::vector<DatasetRecord>& datasets, std::string& error);

} // namespace headless
