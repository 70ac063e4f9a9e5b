// Drops made in code, for tests and benchmarks that need a known trajectory
// rather than a stain file.
#pragma once

#include "dataset/Drop.h"
#include "dataset/Gorix.h"

#include <osg/Vec3f>

#include <optional>
#include <vector>

namespace testsupport {

struct DropRecipe {
    osg::Vec3f position;          // m, the stain
    osg::Vec3f velocity;          // m/s, back-trace start velocity
    bool measured = false;
    double directionAngle = 0.0;  // radians
    double diameter = 0.0;        // m; 0 gives the fixed drop's diameter
    double density = 1055.0;      // kg/m³
    double surfaceTension = 0.06; // N/m
    std::optional<float> lengthLimit; // m; unset takes the dataset's length slider
};

// Creates a drop in the dataset as a reader does and builds its trajectory.
Drop* addDrop(Gorix& dataset, const DropRecipe& recipe);

// Replaces the drop's trajectory by `path` (stain first), with its running
// path lengths, as a trajectory update would leave them.
void setPath(Drop& drop, const std::vector<osg::Vec3f>& path);

// A drop whose trajectory is the straight polyline from `from` to `to` in
// `segments` equal segments (its velocity points from `from` to `to`).
Drop* addStraightDrop(Gorix& dataset, const osg::Vec3f& from, const osg::Vec3f& to, int segments);

} // namespace testsupport
