/*
 * Measures how much the speed where a path stops nearing the origin differs from its first speed,
 * and uses that offset to turn an origin speed into a start speed.
 */
#include "origin/estimate/OriginVelocity.h"

#include "origin/estimate/SearchProgress.h"

namespace origin {

float nextCandidate(float speed) { return static_cast<float>(static_cast<double>(speed) + kCandidateStep); }

int pointWhereApproachEnds(const osg::Vec3Array& points, const osg::Vec3f& origin)
{
    float previous = 1000000.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const float distance = (points[i] - origin).length();
        // Distances 5, 3, 4 return 1, the last index before the growth; equal distances do not end
        // the approach.
        if (distance > previous) return static_cast<int>(i) - 1;
        previous = distance;
    }
    return -1;
}

bool measureOriginSpeedOffset(const osg::Vec3Array& points, const osg::Vec3Array& velocities,
                              const osg::Vec3f& origin, float& offset)
{
    if (points.empty()) return false;
    const int index = pointWhereApproachEnds(points, origin);
    if (index < 0 || static_cast<size_t>(index) >= velocities.size()) return false;
    offset = velocities[index].length() - velocities[0].length();
    return true;
}

float startSpeedFor(float originSpeed, float offset)
{
    const float startSpeed = originSpeed - offset;
    // Origin speed 2 with offset 3 would give -1; this gives about 0.01 instead.
    if (startSpeed < 0.0f) return static_cast<float>(static_cast<double>(offset) + 0.01) - offset;
    return startSpeed;
}

} // namespace origin

int originSearchCandidateCount()
{
    int count = 0;
    // Takes the same float steps as nextCandidate, so the count includes their rounding.
    for (float candidate = origin::kFirstCandidateSpeed; candidate < origin::kCandidateLimit;
         candidate = origin::nextCandidate(candidate))
        ++count;
    return count;
}
