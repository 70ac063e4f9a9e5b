// The back-traced flight of one drop as the origin fit sees it: the point of
// the flight nearest to a trial origin and the flight's direction there. The
// flight follows the drop's own physics (explicit Euler steps backwards in
// time, velocity first, gravity and optionally air drag, the speed capped at
// the break-up speed, stopped below the floor or at the length limit) but is
// stepped in double precision and never stored: nothing of the drop's own
// trajectory is read or written.
//
// Units: metres, seconds, m/s, kg/m³, N/m. z points up.
#pragma once

#include <osg/Vec3d>

#include <limits>

namespace originfit {

// Where and how a back-trace starts, and what ends it.
struct FlightStart {
    osg::Vec3d position;          // m, the stain
    osg::Vec3d velocity;          // m/s, back-trace start velocity
    double diameter = 0.0;        // m
    double density = 0.0;         // kg/m³
    double surfaceTension = 0.0;  // N/m
    double lengthLimit = 0.0;     // m, path length after which the flight stops
    double floorHeight = 0.0;     // m, the flight stops at its first point below it
    bool airResistance = true;
    int maxPoints = 100000;       // the flight stops after this many points, as the drops' own do
};

// The point of a traced flight nearest to a target.
struct ClosestOnFlight {
    osg::Vec3d point;          // m
    osg::Vec3d tangent;        // unit direction of the flight at `point` (the start direction for a one-point flight)
    double pathLength = 0.0;   // m along the flight to `point`
    double distance = 0.0;     // m from the target
    bool cutShort = false;     // the trace stopped at the cut-off with `point` on its last point: the flight may come closer beyond
    bool valid = false;        // false for a start speed that is zero or not finite
};

// Traces the flight from `start` and returns its point nearest to `target`,
// taken over the straight segments between the steps. The trace stops early
// when the path still to go cannot come closer than the best point found, and
// at `maxPathLength` (m) when that is shorter than the length limit (a cut-off
// for a point known to lie before it; `cutShort` tells when the point found
// may not be the nearest). A start speed that is zero or not a number gives `valid` false; a
// length limit of 0 or less, or a stain below the floor, gives the stain.
ClosestOnFlight closestPointOnFlight(const FlightStart& start, const osg::Vec3d& target,
                                     double maxPathLength = std::numeric_limits<double>::infinity());

} // namespace originfit
