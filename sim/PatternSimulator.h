// Simulated bloodstain patterns with a known origin: drops launched from a
// source point, flown forward in time under gravity and air drag until they
// hit a wall or the floor, and the stains they leave, measured as the stain
// files record them.
//
// Units: metres, seconds, m/s, kg/m³, Pa·s, N/m; angles in degrees where the
// names say so. z points up.
#pragma once

#include <osg/Vec3d>

#include <string>
#include <vector>

namespace stainsim {

// A plane that stops drops: a vertical wall (normal.z == 0) or a horizontal
// floor (normal (0, 0, 1)).
struct Surface {
    osg::Vec3d point;  // m, any point of the plane
    osg::Vec3d normal; // unit, pointing into the room (toward the source)
};

struct Fluid {
    double density = 1055.0;      // kg/m³
    double viscosity = 0.005;     // Pa·s
    double surfaceTension = 0.06; // N/m
    float kappa = 0.15f;          // stain volume / drop volume
};

struct PatternSettings {
    osg::Vec3d source{0.0, 0.0, 1.0}; // m
    int dropCount = 20;
    unsigned seed = 1;
    std::vector<Surface> surfaces;       // walls and floors; the first surface hit stops a drop
    double minSpeed = 2.0;               // m/s at launch
    double maxSpeed = 6.0;               // m/s at launch, kept below the break-up speed
    double minDiameter = 0.0005;         // m
    double maxDiameter = 0.002;          // m
    double fixedDiameter = 0.0;          // m; > 0 gives every drop this diameter
    Fluid fluid;
    bool airResistance = true;
    double angleNoiseDegrees = 0.0;      // standard deviation of the noise on α and on the direction
                                         // angle (β on walls, θ on floors)
    double widthNoisePercent = 0.0;      // standard deviation of the noise on the width, % of it
    double maxPathLength = 1.8;          // m; drops whose flight to a surface is longer are drawn again

    // Launch directions: uniform in a cone of this half-angle (degrees) about
    // the aim at a surface picked at random for each drop. The aim at a wall
    // is its inward normal reversed and tilted up by aimElevationDegrees; the
    // aim at a floor is straight down.
    double spreadDegrees = 40.0;
    double aimElevationDegrees = 20.0;
    // Drops that meet their surface at a smaller impact angle (degrees), or
    // that sink below floorHeight (m) before a surface stops them, are drawn
    // again. The stain readers stop their back-traces at the height 0.
    double minImpactAngleDegrees = 10.0;
    double floorHeight = 0.0;
};

// One stain and the measurements a stain file records of it.
struct Stain {
    osg::Vec3d position;       // m, on the surface
    osg::Vec3d impactVelocity; // m/s at impact, pointing into the surface
    double diameter = 0.0;     // m
    int surface = -1;          // index into PatternSettings::surfaces
    bool onFloor = false;      // horizontal surface (NFIX "flat" stains)
    double alphaDegrees = 0.0; // impact angle, as an NFIX/NFI line gives it (noise applied)
    double betaDegrees = 0.0;  // direction angle (noise applied)
    double thetaDegrees = 0.0; // turn of the stain's frame about the vertical axis
    double widthMillimetres = 0.0; // from the spreading model (noise applied)
    double volumeValue = 0.0;  // kappa × drop volume in mm³
    double impactSpeed = 0.0;  // m/s
    double pathLength = 0.0;   // m flown from the source
};

// Flies `pattern.dropCount` drops from the source and returns their stains.
// Deterministic for a given pattern (seed included); the noise settings change
// only the recorded angles and widths, never where the stains are. Drops that
// hit no surface within the path limit, reach the break-up speed, sink below
// the floor height or graze their surface are drawn again, at most 1000 times
// per drop: a pattern that allows no flight returns fewer stains (none without
// surfaces or for a drop count of 0 or less). Wall stains come first, then
// floor stains, each in the order drawn; the writers keep this order.
std::vector<Stain> simulatePattern(const PatternSettings& pattern);

// Unit direction from the stain back along the flight toward the source, as
// the stain's recorded angles give it (noise included): the convention of the
// stain readers, with the frame of a floor stain tilted as for NFIX "flat"
// stains.
osg::Vec3d backFlightDirection(const Stain& stain);

// Ready-made patterns, used by the examples, the tests and the benchmarks.
// One wall: the plane x = 0 (normal +x), source at (1, 0.2, 1.2).
PatternSettings oneWallPattern(int dropCount, unsigned seed);
// Two walls at a right angle: x = 0 (normal +x) and y = 0 (normal +y), source
// at (0.9, 0.8, 1.1).
PatternSettings twoWallPattern(int dropCount, unsigned seed);
// The wall x = 0 (normal +x) and the floor z = 0 (normal +z), source at
// (0.8, 0.3, 0.9); about half of the drops land on the floor.
PatternSettings wallAndFloorPattern(int dropCount, unsigned seed);

} // namespace stainsim
