/*
 * Formats one estimate's mean, deviation and count as a single line of label text.
 */
#include "origin/estimate/EstimateLabel.h"

#include <cinttypes>
#include <cstdio>

namespace origin {

std::string estimateLabelText(const osg::Vec3f& mean, double deviation, int64_t count)
{
    // Ample room: a float printed with %f takes at most 47 characters.
    char text[1000];
    std::snprintf(text, sizeof text, "Origin: %f %f %f, deviation=%f, numIntersections:%" PRId64,
                  static_cast<double>(mean.x()), static_cast<double>(mean.y()), static_cast<double>(mean.z()),
                  static_cast<double>(static_cast<float>(deviation)), count);
    return text;
}

} // namespace origin
