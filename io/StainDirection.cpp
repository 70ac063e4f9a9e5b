/*
 * Forms directions of flight from stain angles: both in-frame functions share one double-precision
 * formula, and their result can then be turned about the vertical.
 */
#include "io/StainDirection.h"

#include <osg/Matrixd>
#include <osg/Math>

#include <cmath>

namespace stain {
namespace {

osg::Vec3f directionFromAngles(double alpha, double beta)
{
    return osg::Vec3f(static_cast<float>(std::sin(alpha)), static_cast<float>(-std::sin(beta) * std::cos(alpha)),
                      static_cast<float>(-std::cos(beta) * std::cos(alpha)));
}
} // namespace

float degreesToRadians(float degrees) { return static_cast<float>(static_cast<double>(degrees) / 180.0 * osg::PI); }

osg::Vec3f inFrameDirection(float alpha, float beta) { return directionFromAngles(alpha, beta); }

osg::Vec3f inFrameDirectionFlat(float alpha, float beta)
{
    // For α = β = 0 this gives about (1, 0, 0) instead of (0, 0, -1).
    return directionFromAngles(static_cast<double>(alpha) + osg::PI / 2.0, beta);
}

osg::Vec3f turnAboutVertical(const osg::Vec3f& direction, float theta)
{
    osg::Matrixd turn;
    turn.makeRotate(static_cast<double>(theta), osg::Vec3f(0.0f, 0.0f, 1.0f));
    // With the matrix first, the vector is multiplied as a column, which turns it by -θ: at θ =
    // π/2, (1, 0, 0) becomes (0, -1, 0).
    return osg::Matrixd::transform3x3(turn, direction);
}

} // namespace stain
