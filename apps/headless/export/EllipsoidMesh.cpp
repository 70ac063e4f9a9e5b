/*
 * Turns an ellipsoid into a closed triangle mesh and a point into a cross of three segments, both
 * in the files' y-up frame. The mesh starts from directions on a unit sphere, which are scaled and
 * turned by the ellipsoid's semi-axes and axes. Vertices are stored pole, rings, pole, and the
 * index arithmetic relies on that order. Callers must ask drawable first, because the normals
 * divide by the semi-axes.
 */
#include "apps/headless/export/EllipsoidMesh.h"

#include <osg/Math>

#include <cmath>

namespace headless {
namespace {

// The unit direction of the ellipsoid mesh's vertex at `ring` (0: the first
// pole, kEllipsoidRings: the other) and `segment`, in the ellipsoid's axes.
osg::Vec3d unitDirection(int ring, int segment)
{
    // Ring 0 gives (0, 0, 1). Ring 8 of 16 is the equator, where segment 8 of 32 gives (0, 1, 0).
    const double polar = osg::PI * ring / kEllipsoidRings;
    const double azimuth = 2.0 * osg::PI * segment / kEllipsoidSegments;
    return osg::Vec3d(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar));
}

bool isFinite(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

} // namespace


EllipsoidMesh ellipsoidMesh(const EllipsoidRecord& ellipsoid)
{
    EllipsoidMesh mesh;
    auto addVertex = [&](const osg::Vec3d& unit) {
        osg::Vec3d offset;
        osg::Vec3d normal;
        for (int k = 0; k < 3; ++k) {
            // Positions multiply by the semi-axis and normals divide by it: the normal follows the
            // gradient of the ellipsoid's equation, and the stretched direction would be
            // perpendicular to the surface only on a sphere.
            offset += ellipsoid.axes[k] * (ellipsoid.semiAxes[k] * unit[k]);
            normal += ellipsoid.axes[k] * (unit[k] / ellipsoid.semiAxes[k]);
        }
        normal.normalize();
        mesh.positions.push_back(osg::Vec3f(toYUp(ellipsoid.centre + offset)));
        mesh.normals.push_back(osg::Vec3f(toYUp(normal)));
    };
    // Each pole is one shared vertex, so it is added once, outside the loops. That makes 1 + 15 ×
    // 32 + 1 = 482 vertices.
    addVertex(unitDirection(0, 0));
    for (int ring = 1; ring < kEllipsoidRings; ++ring)
        for (int segment = 0; segment < kEllipsoidSegments; ++segment) addVertex(unitDirection(ring, segment));
    addVertex(unitDirection(kEllipsoidRings, 0));

    const unsigned last = static_cast<unsigned>(mesh.positions.size()) - 1;
    auto ringVertex = [](int ring, int segment) {
        // Vertex 0 is the first pole, so ring 1 starts at 1 and ring 15 ends at 480. The remainder
        // closes the ring: segment 32 is segment 0 again.
        return static_cast<unsigned>(1 + (ring - 1) * kEllipsoidSegments + segment % kEllipsoidSegments);
    };
    // The z-to-y turn keeps handedness, so the winding in the scene's axes holds.
    const bool rightHanded = (ellipsoid.axes[0] ^ ellipsoid.axes[1]) * ellipsoid.axes[2] > 0.0;
    // Left-handed axes mirror the mesh, which would turn its faces inward; swapping two corners
    // turns them back out.
    auto triangle = [&](unsigned a, unsigned b, unsigned c) {
        mesh.indices.insert(mesh.indices.end(), {a, rightHanded ? b : c, rightHanded ? c : b});
    };
    // Each segment gives one triangle at either pole and two for each of the 14 bands between
    // rings, 30 in all, so the mesh has 960 triangles.
    for (int segment = 0; segment < kEllipsoidSegments; ++segment) {
        triangle(0, ringVertex(1, segment), ringVertex(1, segment + 1));
        for (int ring = 1; ring + 1 < kEllipsoidRings; ++ring) {
            triangle(ringVertex(ring, segment), ringVertex(ring + 1, segment), ringVertex(ring + 1, segment + 1));
            triangle(ringVertex(ring, segment), ringVertex(ring + 1, segment + 1), ringVertex(ring, segment + 1));
        }
        triangle(last, ringVertex(kEllipsoidRings - 1, segment + 1), ringVertex(kEllipsoidRings - 1, segment));
    }
    return mesh;
}

bool drawable(const EllipsoidRecord& ellipsoid)
{
    if (!isFinite(ellipsoid.centre)) return false;
    // The negated comparison also refuses NaN, which a plain test for <= 0 would let through.
    for (double semiAxis : ellipsoid.semiAxes)
        if (!(semiAxis > 0.0) || !std::isfinite(semiAxis)) return false;
    return true;
}

std::vector<osg::Vec3f> crossSegments(const osg::Vec3d& point, double halfSize)
{
    std::vector<osg::Vec3f> ends;
    if (!isFinite(point)) return ends;
    for (int axis = 0; axis < 3; ++axis) {
        // A new arm starts at zero each time, so only one component is set. The ends come in
        // pairs, minus before plus, as a line list reads them.
        osg::Vec3d arm;
        arm[axis] = halfSize;
        ends.push_back(osg::Vec3f(toYUp(point - arm)));
        ends.push_back(osg::Vec3f(toYUp(point + arm)));
    }
    return ends;
}

} // namespace headless
