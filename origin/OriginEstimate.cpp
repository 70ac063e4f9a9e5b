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

// Sample standard deviation (m) of the points of every row, in row order,
// about `mean`: squared distances in single precision, summed in double. A
// single point has no spread: 0.
double sampleDeviation(const std::vector<std::vector<osg::Vec3f>>& rows, size_t rowCount, int count,
                       const osg::Vec3f& mean)
{
    if (count < 2) return 0.0;
    double sum = 0.0;
    for (size_t row = 0; row < rowCount; ++row) {
        for (const osg::Vec3f& p : rows[row]) {
            const float dx = p.x() - mean.x();
            const float dy = p.y() - mean.y();
            const float dz = p.z() - mean.z();
            sum += static_cast<double>(dx * dx + dy * dy + dz * dz);
        }
    }
    return std::sqrt(sum / static_cast<double>(count - 1));
}

// Refines the seed on the trajectories and keeps the point, and B as the
// pair's second drop, when the search succeeds with a distance above 0.
void collectIntersection(const Drop& a, Drop& b, osg::Vec3f seed, std::vector<osg::Vec3f>& points,
                         std::vector<Drop*>& partners)
{
    if (!(a.trajectoryIntersection(b, seed) > 0.0f)) return;
    points.push_back(seed);
    partners.push_back(&b);
}

// The unit direction of every drop's velocity (unchanged when of length 0),
// in list order.
void fillUnitDirections(const std::vector<Drop*>& drops, std::vector<osg::Vec3f>& directions)
{
    directions.clear();
    for (const Drop* drop : drops) directions.push_back(unitOrUnchanged(drop->velocity));
}

// The points of the pairs (A, B) of one row, all to all: A the drop `a`, B
// every other drop in list order whose direction is more than `threshold`
// (radians) away from A's.
void searchAllToAllRow(const std::vector<Drop*>& drops, const std::vector<osg::Vec3f>& unitDirections,
                       float threshold, size_t a, std::vector<osg::Vec3f>& points, std::vector<Drop*>& partners)
{
    const osg::Vec3f& uA = unitDirections[a];
    for (size_t b = 0; b < drops.size(); ++b) {
        if (a == b) continue;
        const osg::Vec3f& uB = unitDirections[b];
        const float cosine = uA * uB;
        if (!(std::acos(cosine) > threshold)) continue;
        collectIntersection(*drops[a], *drops[b], seedPoint(drops[a]->position, uA, drops[b]->position, uB), points,
                            partners);
    }
}

// The points of the pairs (A, B) of one row, side against side: A the upper
// drop `a`, B every lower drop in list order.
void searchSidesRow(const Drop& a, const std::vector<Drop*>& lowerDrops, std::vector<osg::Vec3f>& points,
                    std::vector<Drop*>& partners)
{
    for (Drop* b : lowerDrops)
        collectIntersection(a, *b, seedPoint(a.position, a.velocity, b->position, b->velocity), points, partners);
}

// Counts, for every drop, the pairs of the rows it was one of: row `row`'s
// first drop is `firstDrops[row]`, its partners stand in `partners[row]`.
void countPairsMet(const std::vector<Drop*>& drops, const std::vector<Drop*>& firstDrops,
                   const std::vector<std::vector<Drop*>>& partners, size_t rowCount)
{
    for (Drop* drop : drops) drop->pairsMet = 0;
    for (size_t row = 0; row < rowCount; ++row) {
        firstDrops[row]->pairsMet += static_cast<int>(partners[row].size());
        for (Drop* partner : partners[row]) ++partner->pairsMet;
    }
}

} // namespace

void Gorix::computeOrigin()
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    WorkerPool& pool = *plugin.workerPool;

    // One row of pairs per first drop A; the rows are searched in any order,
    // each into its own slot, and their points taken in row order.
    size_t rowCount = 0;
    const std::vector<Drop*>* firstDrops = &drops; // the first drop of each row
    if (plugin.allToAllButton->getState()) {
        const float threshold = angleThreshold(*plugin.angleEdit);
        if (drops.empty()) return;
        fillUnitDirections(drops, unitDirections_);
        rowCount = drops.size();
        if (rowPoints_.size() < rowCount) rowPoints_.resize(rowCount);
        if (rowPartners_.size() < rowCount) rowPartners_.resize(rowCount);
        pool.forEach(rowCount, [&](size_t a, int) {
            rowPoints_[a].clear();
            rowPartners_[a].clear();
            searchAllToAllRow(drops, unitDirections_, threshold, a, rowPoints_[a], rowPartners_[a]);
        });
    } else {
        if (upperHalfDrops.empty()) return;
        firstDrops = &upperHalfDrops;
        rowCount = upperHalfDrops.size();
        if (rowPoints_.size() < rowCount) rowPoints_.resize(rowCount);
        if (rowPartners_.size() < rowCount) rowPartners_.resize(rowCount);
        pool.forEach(rowCount, [&](size_t a, int) {
            rowPoints_[a].clear();
            rowPartners_[a].clear();
            searchSidesRow(*upperHalfDrops[a], lowerHalfDrops, rowPoints_[a], rowPartners_[a]);
        });
    }

    osg::Vec3f sum(0.0f, 0.0f, 0.0f);
    int count = 0;
    for (size_t row = 0; row < rowCount; ++row) {
        for (const osg::Vec3f& point : rowPoints_[row]) sum += point;
        count += static_cast<int>(rowPoints_[row].size());
    }
    if (count == 0) return;
    countPairsMet(drops, *firstDrops, rowPartners_, rowCount);

    const float n = static_cast<float>(count);
    const osg::Vec3f mean(sum.x() / n, sum.y() / n, sum.z() / n);
    standardDeviation = sampleDeviation(rowPoints_, rowCount, count, mean);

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
