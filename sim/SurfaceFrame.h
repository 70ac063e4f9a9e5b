// A plane surface of the room with a 2-D frame of its own, the frame in which
// stains are measured on it: a point of the plane (its origin) and two unit
// vectors in it, RIGHT and UP. Seen from the room, RIGHT points to the right
// and UP upward; the normal RIGHT × UP points into the room.
//
// Units: metres; angles in degrees where the names say so. z points up.
#pragma once

#include "sim/PatternSimulator.h"

#include <osg/Vec2d>
#include <osg/Vec3d>

#include <string>
#include <vector>

namespace stainsim {

struct SurfaceFrame {
    std::string name;  // how tables and options refer to the surface
    osg::Vec3d origin; // m, room frame
    osg::Vec3d right;  // unit, in the plane
    osg::Vec3d up;     // unit, in the plane, perpendicular to right
};

// RIGHT × UP: the unit normal, pointing into the room.
osg::Vec3d surfaceNormal(const SurfaceFrame& frame);

// Walls are surfaces with a horizontal normal; floors have the normal (0, 0, 1).
// The plug-in's stain files know no other surfaces.
bool isWallFrame(const SurfaceFrame& frame);
bool isFloorFrame(const SurfaceFrame& frame);

// The room point at (x, y) metres along RIGHT and UP from the origin.
osg::Vec3d pointOnSurface(const SurfaceFrame& frame, double x, double y);
// The surface coordinates (m, along RIGHT and UP) of a room point, projected
// onto the plane.
osg::Vec2d surfaceCoordinates(const SurfaceFrame& frame, const osg::Vec3d& point);

// Unit direction from a stain back along the drop's flight, from the impact
// angle α (degrees, between the flight and the surface) and the direction of
// travel γ (degrees, counter-clockwise from RIGHT toward UP, the way the drop
// moved along the surface): sin α · normal − cos α · (cos γ · RIGHT + sin γ · UP).
osg::Vec3d backFlightOnSurface(const SurfaceFrame& frame, double alphaDegrees, double gammaDegrees);

// The direction of travel γ (degrees in (-180, 180]) of a back-flight
// direction on the surface: the angle of its reversed part within the plane.
// 0 for a flight along the normal, which has no part in the plane.
double travelAngleOnSurface(const SurfaceFrame& frame, const osg::Vec3d& backFlight);

// The frame stainsim gives a surface of a pattern: a wall gets UP = (0, 0, 1)
// and RIGHT = UP × normal, a floor RIGHT = (1, 0, 0) and UP = (0, 1, 0); the
// origin is the surface's point.
SurfaceFrame frameOfSurface(const Surface& surface, const std::string& name);
// The frames of a pattern's surfaces, in their order, named "wall", "wall2", ...
// and "floor", "floor2", ... by kind.
std::vector<SurfaceFrame> patternFrames(const PatternSettings& pattern);

// Reads "NAME:OX,OY,OZ:RX,RY,RZ:UX,UY,UZ". RIGHT and UP are normalised and
// must be perpendicular (within 1e-6 after normalising); the surface must be a
// wall or a floor (a frame whose RIGHT × UP points down is refused as one).
// False with `error` naming the problem. When RIGHT or UP was not of unit
// length, `note` (if given) says which and that it was normalised; else it is
// left empty.
bool parseSurfaceFrame(const std::string& text, SurfaceFrame& frame, std::string& error, std::string* note = nullptr);
// The text parseSurfaceFrame reads, numbers with 9 significant digits.
std::string formatSurfaceFrame(const SurfaceFrame& frame);

} // namespace stainsim
