// The angles with which the stain files record the back-flight direction of a
// stain: the impact angle α, the direction angle β and the turn θ of the
// stain's frame about the vertical axis, all in radians here.
//
// In the stain's own frame a wall is the plane x = 0 with its normal along +x,
// and the back-flight direction is (sin α, -sin β cos α, -cos β cos α); a floor
// stain ("flat" in NFIX files) uses α + π/2 in place of α. The frame is then
// turned about the vertical axis by θ.
#pragma once

#include <osg/Vec3d>

namespace stainsim {

struct StainAngles {
    double alpha; // radians
    double beta;  // radians
    double theta; // radians
};

// Turns a direction about the vertical axis by theta (radians), the way the
// stain readers turn a stain's frame: (cos θ dx + sin θ dy, -sin θ dx + cos θ dy, dz).
osg::Vec3d turnAboutVertical(const osg::Vec3d& d, double theta);

// Back-flight direction in a stain's own frame: (sin α, -sin β cos α, -cos β cos α).
osg::Vec3d inFrameDirection(double alpha, double beta);

// Angles of a wall stain whose back-flight direction is the unit `u`: the
// frame is turned so that its normal +x lies along the wall's horizontal unit
// `normal`; α = asin of u's part along it, clamped to [-90°, 90°].
StainAngles wallAngles(const osg::Vec3d& u, const osg::Vec3d& normal);

// Angles of a floor stain in the tilted frame of "flat" stains: β = 0 and the
// direction (cos θ cos α, -sin θ cos α, sin α). A flight straight up from the
// floor gets θ = 0.
StainAngles floorAngles(const osg::Vec3d& u);

} // namespace stainsim
