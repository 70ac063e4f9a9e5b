// The region of origin of a dataset (Gorix::computeOrigin): the mean of the
// closest-approach points of pairs of trajectories, and their spread.
#include "origin/ClosestApproach.h"
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.141592653589793;

// The point on A's straight line (through its stain along dA) nearest to B's
// straight line: the seed of the trajectory search. Parallel directions give a
// point that is not finite; the search then starts at the first segments.
osg::Vec3f seedPoint(const osg::Vec3f& pA, const osg::Vec3f& dA, const osg::Vec3f& pB, const osg::Vec3f& dB)
{
    osg::Vec3f onA;
    osg::Vec3f onB;
    closestLinePoints(pA, dA, pB, dB, onA, onB);
    return onA;
}

osg::Vec3f unitOrUnchanged(osg::Vec3f v)
{
    v.normalize();
    return v;
}

// Angle threshold (radians, single precision) from the angle field (degrees).
float angleThreshold(const velmora::mvTUIEditFloatField& angleEdit)
{
    return static_cast<float>(static_cast<double>(angleEdit.getValue()) * kPi / 180.0);
}

// Sample standard deviation (m) of the points about `mean`: squared distances
// in single precision, summed in double. A single point has no spread: 0.
double sampleDeviation(const std::vector<osg::Vec3f>& points, const osg::Vec3f& mean)
{
    if (points.size() < 2) return 0.0;
    double sum = 0.0;
    for (const osg::Vec3f& p : points) {
        const float dx = p.x() - mean.x();
        const float dy = p.y() - mean.y();
        const float dz = p.z() - mean.z();
        sum += static_cast<double>(dx * dx + dy * dy + dz * dz);
    }
    return std::sqrt(sum / static_cast<double>(points.size() - 1));
}

// Refines the seed on the trajectories and collects the point when the search
// succeeds with a distance above 0.
void collectIntersection(const Drop& a, const Drop& b, osg::Vec3f seed, std::vector<osg::Vec3f>& points,
                         osg::Vec3f& sum)
{
    if (!(a.trajectoryIntersection(b, seed) > 0.0f)) return;
    points.push_back(seed);
    sum += seed;
}

// The unit direction of every drop's velocity (unchanged when of length 0),
// in list order.
void fillUnitDirections(const std::vector<Drop*>& drops, std::vector<osg::Vec3f>& directions)
{
    directions.clear();
    for (const Drop* drop : drops) directions.push_back(unitOrUnchanged(drop->velocity));
}

} // namespace

void Gorix::computeOrigin()
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    intersectionPoints_.clear();
    osg::Vec3f sum(0.0f, 0.0f, 0.0f);

    if (plugin.allToAllButton->getState()) {
        const float threshold = angleThreshold(*plugin.angleEdit);
        if (drops.empty()) return;
        fillUnitDirections(drops, unitDirections_);
        for (size_t a = 0; a < drops.size(); ++a) {
            const osg::Vec3f& uA = unitDirections_[a];
            for (size_t b = 0; b < drops.size(); ++b) {
                if (a == b) continue;
                const osg::Vec3f& uB = unitDirections_[b];
                const float cosine = uA * uB;
                if (!(std::acos(cosine) > threshold)) continue;
                collectIntersection(*drops[a], *drops[b], seedPoint(drops[a]->position, uA, drops[b]->position, uB),
                                    intersectionPoints_, sum);
            }
        }
    } else {
        if (upperHalfDrops.empty()) return;
        for (const Drop* a : upperHalfDrops)
            for (const Drop* b : lowerHalfDrops)
                collectIntersection(*a, *b, seedPoint(a->position, a->velocity, b->position, b->velocity),
                                    intersectionPoints_, sum);
    }

    const int count = static_cast<int>(intersectionPoints_.size());
    if (count == 0) return;

    const float n = static_cast<float>(count);
    const osg::Vec3f mean(sum.x() / n, sum.y() / n, sum.z() / n);
    standardDeviation = sampleDeviation(intersectionPoints_, mean);

    originSphere->setRadius(static_cast<float>(standardDeviation));
    originDrawable->build(); // the drawn sphere takes the new radius
    originDrawable->dirtyDisplayList();
    originTransform->setMatrix(osg::Matrixd::translate(mean));
    originTransform->dirtyBound();
    origin = mean;

    char text[1000];
    std::snprintf(text, sizeof text, "Origin: %f %f %f, deviation=%f, numIntersections:%d",
                  static_cast<double>(mean.x()), static_cast<double>(mean.y()), static_cast<double>(mean.z()),
                  static_cast<double>(static_cast<float>(standardDeviation)), count);
    originLabel->setLabel(text);
}
