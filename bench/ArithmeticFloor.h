// The bare arithmetic of the two hot loops, with nothing around it: the floor
// that the trajectory update and the closest-approach search are measured
// against.
#pragma once

#include <osg/Vec3f>

#include <cstddef>

namespace floorbench {

// What one back-traced flight needs: its start, its step and its limits.
struct Flight {
    osg::Vec3f position;     // m, the stain
    osg::Vec3f velocity;     // m/s, start velocity
    float lengthLimit = 2.0f; // m
    float floorHeight = 0.0f; // m
    bool airResistance = true;
    double diameter = 0.0;   // m
    double density = 0.0;    // kg/m³
    double surfaceTension = 0.0; // N/m
};

// The Euler steps of the trajectory update (drag and gravity, speed cap,
// position step, path length) written into `points`, stain first, until the
// length limit, the floor or `capacity` points. Returns the number of points
// written (0 when `capacity` is 0; 1 for a drop at rest).
size_t eulerSteps(const Flight& flight, osg::Vec3f* points, size_t capacity);

// Squared distance (m²) between the line through a0, a1 and the line through
// b0, b1, as one cell of the closest-approach search computes it, without
// its index checks.
float lineDistanceSquared(const osg::Vec3f& a0, const osg::Vec3f& a1, const osg::Vec3f& b0, const osg::Vec3f& b1);

} // namespace floorbench
