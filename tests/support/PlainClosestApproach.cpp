/*
 * Finds the closest approach of two polylines by descent over the grid of segment pairs. The
 * search walks the same distance along both to choose a starting cell, then moves to the lowest
 * neighbour until the centre is lowest. Out-of-range cells and values that are not numbers both
 * lose the strict comparison, so the descent needs no separate border handling.
 */
#include "tests/support/PlainClosestApproach.h"

#include <cmath>

namespace testsupport::plain {

void closestLinePoints(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2, const osg::Vec3f& d2,
                       osg::Vec3f& c1, osg::Vec3f& c2)
{
    const osg::Vec3f w = p1 - p2;
    const float a = d1 * d1;
    const float b = d1 * d2;
    const float c = d2 * d2;
    const float d = d1 * w;
    const float e = d2 * w;
    // For p1 (0,0,0), d1 (1,0,0), p2 (2,3,1), d2 (0,1,0) this is 1, s is 2 and t is -3, giving the
    // points (2,0,0) and (2,0,1). The parameters are not clamped to 0..1, so the points may lie
    // outside the segments.
    const float den = a * c - b * b;
    const float s = (b * e - c * d) / den;
    const float t = (a * e - b * d) / den;
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

float segmentDistanceSquared(const std::vector<osg::Vec3f>& a, const std::vector<osg::Vec3f>& b, int i, int j)
{
    const int lastA = static_cast<int>(a.size()) - 2;
    const int lastB = static_cast<int>(b.size()) - 2;
    if (i < 0 || i > lastA) return 100000.0f;
    if (j < 0 || j > lastB) return 100000.0f;
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a[i], a[i + 1] - a[i], b[j], b[j + 1] - b[j], c1, c2);
    return (c1 - c2).length2();
}

int walk(const std::vector<osg::Vec3f>& points, float reach)
{
    float sum = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) {
        sum += (points[k] - points[k - 1]).length();
        // With points 1 m apart and a reach of 2.5 the sums are 1, 2, 3, so k is 3 and segment 2
        // is returned.
        if (sum > reach) return static_cast<int>(k) - 1;
    }
    return 0;
}

float trajectoryIntersection(const std::vector<osg::Vec3f>& a, const std::vector<osg::Vec3f>& b,
                                  osg::Vec3f& point)
{
    if (a.size() < 2 || b.size() < 2) return -1.0f;
    const float reach = (point - a[0]).length();
    int i = walk(a, reach);
    int j = walk(b, reach);
    // The centre comes first, then six neighbours; the corners (1,-1) and (-1,1) are left out.
    const int stepI[7] = {0, 1, 1, 0, -1, -1, 0};
    const int stepJ[7] = {0, 0, 1, 1, 0, -1, -1};
    float centre = 0.0f;
    for (;;) {
        float minimum = 100000.0f;
        int selected = -1;
        for (int n = 0; n < 7; ++n) {
            const float value = segmentDistanceSquared(a, b, i + stepI[n], j + stepJ[n]);
            // The strict test keeps the centre on a tie, so a move from a centre with a valid
            // value lowers it and the descent cannot circle.
            if (value < minimum) {
                minimum = value;
                selected = n;
            }
        }
        if (selected < 0) return -1.0f;
        if (selected == 0) {
            centre = minimum;
            break;
        }
        i += stepI[selected];
        j += stepJ[selected];
    }
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a[i], a[i + 1] - a[i], b[j], b[j + 1] - b[j], c1, c2);
    point = (c1 + c2) * 0.5f;
    return std::sqrt(centre);
}

RunningSums runningSums(const std::vector<osg::Vec3f>& points)
{
    RunningSums running;
    float sum = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) {
        sum += (points[k] - points[k - 1]).length();
        running.sums.push_back(sum);
    }
    // The number of sums stands for no NaN found.
    running.firstNotANumber = running.sums.size();
    for (size_t k = 0; k < running.sums.size(); ++k) {
        if (!std::isnan(running.sums[k])) continue;
        running.firstNotANumber = k;
        break;
    }
    return running;
}

} // namespace testsupport::plain
