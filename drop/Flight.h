// The back-traced flight of a drop on plain values: explicit Euler steps
// backwards in time from the stain, velocity first, under gravity and
// optionally air drag, with the speed capped at the break-up speed.
//
// Units: metres, seconds, m/s, kg/m³, N/m. z points up.
#pragma once

#include <osg/Array>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include <cstddef>
#include <vector>

namespace flight {

// Ends a path whose steps no longer lengthen it in single precision (a start
// speed far above the break-up speed shrinks every capped step).
constexpr size_t kMaxTrajectoryPoints = 100000;

// The colour of a point where the flight is at or above the break-up speed.
const osg::Vec4f kBreakUpColor(1.0f, 0.0f, 0.0f, 1.0f);

// What one trace starts from.
struct TraceStart {
    osg::Vec3f position;          // m, the stain: the first point
    osg::Vec3f velocity;          // m/s, back-trace start velocity
    float lengthLimit = 0.0f;     // m, maximum path length; 0 or less: the stain point only
    float floorHeight = 0.0f;     // m, the path ends below it
    bool airResistance = true;    // drag on, else gravity alone
    bool ignoreUpward = true;     // a start velocity with z > 0 gives no path at all
    double diameter = 0.0;        // m
    double density = 0.0;         // kg/m³
    double surfaceTension = 0.0;  // N/m
    osg::Vec4f lineColor;         // RGBA of the points below the break-up speed
    bool recordVelocities = true; // append the velocity of every point
};

// Traces the flight from the stain and appends to the arrays (which the
// caller has emptied): every point, its colour, its velocity (while
// `recordVelocities`) and the running path length after each segment
// (`pathSums`, entry k - 1 the sum of the lengths of segments 0 to k - 1 in
// single precision, in that order). The time step is 0.01 m over the start
// speed; the path ends below the floor, at the length limit or at
// kMaxTrajectoryPoints. A start at rest or with a speed that is not finite
// gives the stain point only. False, with nothing appended, when the start
// velocity points upward while `ignoreUpward` is set.
bool traceBack(const TraceStart& start, osg::Vec3Array& points, osg::Vec4Array& colors,
               osg::Vec3Array& velocities, std::vector<float>& pathSums);

// Index of the first running sum that is not a number; the count when there
// is none (a sum that is not a number stays so along the path).
size_t firstNotANumber(const std::vector<float>& sums);

} // namespace flight
