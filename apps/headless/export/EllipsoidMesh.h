// An ellipsoid (the origin marker's sphere, the fitted region) as a closed
// triangle mesh for the scene files, and the cross of three lines that marks
// a point in them: in the files' frame, metres with y up (SceneRecords.h).
#pragma once

#include "apps/headless/export/SceneRecords.h"

#include <osg/Vec3f>

#include <vector>

namespace headless {

// Rings and segments of the ellipsoid meshes.
constexpr int kEllipsoidRings = 16;    // from pole to pole
constexpr int kEllipsoidSegments = 32; // around the axis

// The number of vertices of an ellipsoid mesh: two poles and the rings between.
constexpr int ellipsoidVertexCount() { return 2 + (kEllipsoidRings - 1) * kEllipsoidSegments; }

// The ellipsoid as a triangle mesh in the files' frame: positions, unit
// normals and indices, counter-clockwise seen from outside.
struct EllipsoidMesh {
    std::vector<osg::Vec3f> positions;
    std::vector<osg::Vec3f> normals;
    std::vector<unsigned> indices;
};

// The mesh of a drawable ellipsoid (see drawable).
EllipsoidMesh ellipsoidMesh(const EllipsoidRecord& ellipsoid);

// Whether the ellipsoid has a finite centre and positive finite semi-axes:
// a mesh can be made of it.
bool drawable(const EllipsoidRecord& ellipsoid);

// The cross that marks `point` (m, the scene's frame): three segments of
// 2 × `halfSize` along x, y and z, as six end points in the files' frame;
// empty for a point that is not finite.
std::vector<osg::Vec3f> crossSegments(const osg::Vec3d& point, double halfSize);

} // namespace headless
