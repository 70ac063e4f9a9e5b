// Closest approach of two trajectories (Drop::segmentDistanceSquared and
// Drop::trajectoryIntersection). All arithmetic is in single precision.
#include "ClosestApproach.h"

#include "Drop.h"

#include <algorithm>
#include <cmath>

void closestLinePoints(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2, const osg::Vec3f& d2,
                       osg::Vec3f& c1, osg::Vec3f& c2)
{
    const osg::Vec3f w = p1 - p2;
    const float a = d1 * d1;
    const float b = d1 * d2;
    const float c = d2 * d2;
    const float d = d1 * w;
    const float e = d2 * w;
    const float den = a * c - b * b;
    const float s = (b * e - c * d) / den;
    const float t = (a * e - b * d) / den;
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

namespace approach {

int walkStartSegment(const osg::Vec3Array& points, float reach)
{
    float travelled = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) {
        travelled += (points[k] - points[k - 1]).length();
        if (travelled > reach) return static_cast<int>(k) - 1;
    }
    return 0;
}

int lookUpStartSegment(const std::vector<float>& cumulativeLengths, size_t firstNotANumber, float reach)
{
    // The sums never fall before the first that is not a number, so the first
    // one above the reach is found by bisection.
    const auto end = cumulativeLengths.begin() + static_cast<std::ptrdiff_t>(firstNotANumber);
    const auto above = std::upper_bound(cumulativeLengths.begin(), end, reach);
    if (above == end) return 0;
    return static_cast<int>(above - cumulativeLengths.begin());
}

} // namespace approach

namespace {

bool isSegmentIndex(int index, size_t pointCount)
{
    return index >= 0 && static_cast<size_t>(index) + 1 < pointCount;
}

// The cells of the neighbourhood in the order they are compared: the centre,
// then (i+1, j), (i+1, j+1), (i, j+1), (i-1, j), (i-1, j-1), (i, j-1).
constexpr int kNeighbourCount = 7;
constexpr int kStepI[kNeighbourCount] = {0, 1, 1, 0, -1, -1, 0};
constexpr int kStepJ[kNeighbourCount] = {0, 0, 1, 1, 0, -1, -1};

} // namespace

float Drop::segmentDistanceSquared(const Drop& other, int i, int j) const
{
    if (!isSegmentIndex(i, points->size())) return approach::kNoResult;
    if (!isSegmentIndex(j, other.points->size())) return approach::kNoResult;
    const osg::Vec3f& a0 = (*points)[i];
    const osg::Vec3f& b0 = (*other.points)[j];
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a0, (*points)[i + 1] - a0, b0, (*other.points)[j + 1] - b0, c1, c2);
    return (c1 - c2).length2();
}

float Drop::trajectoryIntersection(const Drop& other, osg::Vec3f& point) const
{
    if (points->size() < 2 || other.points->size() < 2) return -1.0f;

    const float reach = (point - (*points)[0]).length();
    int i = approach::lookUpStartSegment(cumulativeLengths, firstNonFiniteLength, reach);
    int j = approach::lookUpStartSegment(other.cumulativeLengths, other.firstNonFiniteLength, reach);

    float centreValue = approach::kNoResult;
    for (;;) {
        float minimum = approach::kNoResult;
        int selected = -1;
        for (int n = 0; n < kNeighbourCount; ++n) {
            const float value = segmentDistanceSquared(other, i + kStepI[n], j + kStepJ[n]);
            if (value < minimum) {
                minimum = value;
                selected = n;
            }
        }
        if (selected < 0) return -1.0f;
        if (selected == 0) {
            centreValue = minimum;
            break;
        }
        i += kStepI[selected];
        j += kStepJ[selected];
    }

    const osg::Vec3f& a0 = (*points)[i];
    const osg::Vec3f& b0 = (*other.points)[j];
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a0, (*points)[i + 1] - a0, b0, (*other.points)[j + 1] - b0, c1, c2);
    point = (c1 + c2) * 0.5f;
    return std::sqrt(centreValue);
}
