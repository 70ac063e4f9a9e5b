/*
 * Converts between unit back-flight directions and recorded stain angles; a wall direction is
 * first turned back by θ, so that α and β can be read in the stain's own frame.
 */
#include "sim/StainAngles.h"

#include <algorithm>
#include <cmath>

namespace stainsim {

osg::Vec3d turnAboutVertical(const osg::Vec3d& d, double theta)
{
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    return osg::Vec3d(c * d.x() + s * d.y(), -s * d.x() + c * d.y(), d.z());
}

osg::Vec3d inFrameDirection(double alpha, double beta)
{
    return osg::Vec3d(std::sin(alpha), -std::sin(beta) * std::cos(alpha), -std::cos(beta) * std::cos(alpha));
}

StainAngles wallAngles(const osg::Vec3d& u, const osg::Vec3d& normal)
{
    const double theta = std::atan2(-normal.y(), normal.x());
    const osg::Vec3d d = turnAboutVertical(u, -theta);
    // The clamp keeps asin from returning NaN when rounding lifts the component just past 1.
    return {std::asin(std::clamp(d.x(), -1.0, 1.0)), std::atan2(-d.y(), -d.z()), theta};
}

StainAngles floorAngles(const osg::Vec3d& u)
{
    return {std::asin(std::clamp(u.z(), -1.0, 1.0)), 0.0, std::atan2(-u.y(), u.x())};
}

} // namespace stainsim
