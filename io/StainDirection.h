// Directions of flight from the angles measured on a stain.
//
// In the stain's own frame the surface is the plane x = 0 with its normal
// along +x. The back-flight direction has the part sin α along the normal; its
// part within the surface, of length cos α, points along -z for β = 0 and
// along -y for β = 90°. The frame is then turned about the vertical axis by θ.
#pragma once

#include <osg/Vec3f>

namespace stain {

// Degrees to radians, formed in double precision and kept in single.
float degreesToRadians(float degrees);

// (sin α, -sin β cos α, -cos β cos α), α and β in radians.
osg::Vec3f inFrameDirection(float alpha, float beta);

// The same with α + π/2 in place of α, formed in double precision: the frame
// of a stain on a floor ("flat" stains).
osg::Vec3f inFrameDirectionFlat(float alpha, float beta);

// Turns a direction about the vertical axis by θ (radians):
// (cos θ dx + sin θ dy, -sin θ dx + cos θ dy, dz).
osg::Vec3f turnAboutVertical(const osg::Vec3f& direction, float theta);

} // namespace stain
