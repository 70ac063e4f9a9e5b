#include "origin/FitFlight.h"

#include "drop/FlightPhysics.h"

#include <algorithm>
#include <cmath>

namespace originfit {
namespace {

// The running best point of a flight: each new segment [a, b] is tested.
struct NearestTracker {
    osg::Vec3d target;
    double bestSquared = std::numeric_limits<double>::infinity();
    ClosestOnFlight best;

    // Tests the segment from a to b, which starts `pathAtA` metres along the flight.
    void testSegment(const osg::Vec3d& a, const osg::Vec3d& b, double pathAtA)
    {
        const osg::Vec3d ab = b - a;
        const double lengthSquared = ab.length2();
        double s = 0.0;
        if (lengthSquared > 0.0) s = std::clamp(((target - a) * ab) / lengthSquared, 0.0, 1.0);
        const osg::Vec3d onSegment = a + ab * s;
        const double squared = (target - onSegment).length2();
        if (!(squared < bestSquared)) return;
        bestSquared = squared;
        best.point = onSegment;
        const double length = std::sqrt(lengthSquared);
        if (length > 0.0) best.tangent = ab / length;
        best.pathLength = pathAtA + s * length;
    }
};

// One velocity step back in time over dt (s), then the cap at the break-up
// speed; returns the speed after the step (m/s).
double stepVelocity(osg::Vec3d& v, double dt, const FlightStart& start, double breakUpSpeed)
{
    if (start.airResistance) {
        const double k = flight::dragRate(static_cast<float>(v.length()), start.diameter, start.density);
        v.x() += k * v.x() * dt;
        v.y() += k * v.y() * dt;
        v.z() += (k * v.z() - flight::kGravity) * dt;
    } else {
        v.z() += -static_cast<double>(flight::kGravity) * dt;
    }
    const double speed = v.length();
    if (!(speed >= breakUpSpeed)) return speed;
    v *= breakUpSpeed / speed;
    return breakUpSpeed;
}

} // namespace

ClosestOnFlight closestPointOnFlight(const FlightStart& start, const osg::Vec3d& target, double maxPathLength)
{
    const double startSpeed = start.velocity.length();
    NearestTracker nearest;
    nearest.target = target;
    nearest.best.point = start.position;
    nearest.best.tangent = startSpeed > 0.0 ? start.velocity / startSpeed : osg::Vec3d(0.0, 0.0, 1.0);
    nearest.best.distance = (target - start.position).length();
    nearest.bestSquared = nearest.best.distance * nearest.best.distance;
    if (!(startSpeed > 0.0) || !std::isfinite(startSpeed)) return nearest.best;
    nearest.best.valid = true;

    const double dt = flight::kStartStepLength / startSpeed;
    const double breakUpSpeed = flight::breakUpSpeed(start.surfaceTension, start.diameter);
    const double longestStep = std::isfinite(breakUpSpeed) ? breakUpSpeed * dt : std::numeric_limits<double>::infinity();
    const double stopAt = std::min(static_cast<double>(start.lengthLimit), maxPathLength);

    osg::Vec3d p = start.position;
    osg::Vec3d v = start.velocity;
    double travelled = 0.0;
    bool endReached = true;
    if (start.lengthLimit > 0.0) {
        endReached = false;
        for (int count = 1; count < start.maxPoints; ++count) {
            if (p.z() < start.floorHeight) {
                endReached = true;
                break;
            }
            const double speed = stepVelocity(v, dt, start, breakUpSpeed);
            const osg::Vec3d previous = p;
            p += v * dt;
            nearest.testSegment(previous, p, travelled);
            travelled += speed * dt;
            if (!(travelled < start.lengthLimit)) {
                endReached = true;
                break;
            }
            if (!(travelled < stopAt)) break;
            // The rest of the path is at most this long: it cannot come closer.
            const double toGo = start.lengthLimit - travelled + longestStep;
            if ((target - p).length() - toGo > std::sqrt(nearest.bestSquared)) {
                endReached = true;
                break;
            }
        }
    }
    nearest.best.distance = std::sqrt(nearest.bestSquared);
    nearest.best.cutShort = !endReached && (nearest.best.point - p).length2() == 0.0;
    return nearest.best;
}

} // namespace originfit
