#include "origin/FitFlight.h"

#include "drop/FlightPhysics.h"

#include <algorithm>
#include <cmath>

namespace originfit {
namespace {

// The part of a flight's steps that the nearest point depends on: the step
// point nearest to the target, the points just before and after it, and the
// path length at it.
struct NearestStep {
    osg::Vec3d before;
    osg::Vec3d at;
    osg::Vec3d after;
    bool hasBefore = false;
    bool hasAfter = false;
    double pathLength = 0.0;
    double squared = std::numeric_limits<double>::infinity();
    bool awaitingAfter = false;

    // Takes the next step point `p`, `pathLength` metres along the flight,
    // after `previous`; true when it is the nearest so far.
    bool take(const osg::Vec3d& previous, const osg::Vec3d& p, double path, double distanceSquared)
    {
        if (awaitingAfter) {
            after = p;
            hasAfter = true;
            awaitingAfter = false;
        }
        if (!(distanceSquared < squared)) return false;
        squared = distanceSquared;
        before = previous;
        at = p;
        hasBefore = true;
        hasAfter = false;
        awaitingAfter = true;
        pathLength = path;
        return true;
    }
};

// The nearest point to `target` on the segment from a to b, which starts
// `pathAtA` metres along the flight; replaces `best` when nearer.
void testSegment(const osg::Vec3d& a, const osg::Vec3d& b, double pathAtA, const osg::Vec3d& target,
                 double& bestSquared, ClosestOnFlight& best)
{
    const osg::Vec3d ab = b - a;
    const double lengthSquared = ab.length2();
    double s = 0.0;
    if (lengthSquared > 0.0) s = std::clamp(((target - a) * ab) / lengthSquared, 0.0, 1.0);
    const osg::Vec3d onSegment = a + ab * s;
    const double squared = (target - onSegment).length2();
    if (!(squared <= bestSquared)) return;
    bestSquared = squared;
    best.point = onSegment;
    const double length = std::sqrt(lengthSquared);
    if (length > 0.0) best.tangent = ab / length;
    best.pathLength = pathAtA + s * length;
}

// The longest length limit (m) under which an early stop tested against
// `testedLimit` (m), with `gap` metres to spare, still proves that no later
// step comes nearer: the tested limit plus the gap, less a nanometre for the
// rounding of the test.
double limitStillProven(double testedLimit, double gap)
{
    constexpr double kRoundingMargin = 1e-9; // m
    return testedLimit + std::max(0.0, gap - kRoundingMargin);
}

} // namespace

ClosestOnFlight closestPointOnFlight(const FlightStart& start, const osg::Vec3d& target, double maxPathLength,
                                     LengthLimitWindow* limits)
{
    ClosestOnFlight best;
    const double startSpeed = start.velocity.length();
    best.point = start.position;
    best.tangent = startSpeed > 0.0 ? start.velocity / startSpeed : osg::Vec3d(0.0, 0.0, 1.0);
    best.distance = (target - start.position).length();
    if (!(startSpeed > 0.0) || !std::isfinite(startSpeed)) return best;
    best.valid = true;

    const double dt = flight::kStartStepLength / startSpeed;
    const double breakUpSpeed = flight::breakUpSpeed(start.surfaceTension, start.diameter);
    const double longestStep = std::isfinite(breakUpSpeed) ? breakUpSpeed * dt : std::numeric_limits<double>::infinity();
    // Drag deceleration per unit speed is this times the speed (1/s per m/s).
    const double dragPerSpeed = flight::kDragFactor / (start.diameter * 4.0 * start.density);
    const double gravityStep = static_cast<double>(flight::kGravity) * dt;
    const double stopAt = std::min(start.lengthLimit, maxPathLength);
    // The early stop proves the rest of the path farther off; when the limits
    // that keep the result are asked for, it proves that for a longer one.
    const double provenLimit = limits ? start.lengthLimit + kLengthLimitHeadroom : start.lengthLimit;

    NearestStep nearest;
    nearest.at = start.position;
    nearest.squared = best.distance * best.distance;
    osg::Vec3d p = start.position;
    osg::Vec3d v = start.velocity;
    double speed = startSpeed;
    double travelled = 0.0;
    bool endReached = true;
    double nearestDistance = -1.0; // m, √nearest.squared once needed; -1 until then
    // The longest limit (m) that would still have ended the trace where it ended.
    double longestKeepingLimit = std::numeric_limits<double>::infinity();
    if (!(start.lengthLimit > 0.0)) longestKeepingLimit = -std::numeric_limits<double>::infinity();
    if (start.lengthLimit > 0.0) {
        endReached = false;
        for (int count = 1; count < start.maxPoints; ++count) {
            if (p.z() < start.floorHeight) {
                endReached = true;
                break;
            }
            // Velocity step back in time: drag adds speed along the velocity, gravity pulls along -z.
            if (start.airResistance) {
                const double k = speed * dragPerSpeed * dt;
                v.x() += k * v.x();
                v.y() += k * v.y();
                v.z() += k * v.z() - gravityStep;
            } else {
                v.z() -= gravityStep;
            }
            speed = v.length();
            if (speed >= breakUpSpeed) {
                v *= breakUpSpeed / speed;
                speed = breakUpSpeed;
            }
            const osg::Vec3d previous = p;
            p += v * dt;
            travelled += speed * dt;
            const double squared = (target - p).length2();
            const bool nearer = nearest.take(previous, p, travelled, squared);
            if (!(travelled < start.lengthLimit)) {
                endReached = true;
                longestKeepingLimit = start.lengthLimit;
                break;
            }
            if (!(travelled < stopAt)) break;
            // A point nearer than every one before cannot end the trace: the
            // reach below is at least its distance plus a step. While the
            // flight recedes, the nearest distance stays, and so does its root.
            if (nearer) {
                nearestDistance = -1.0;
                continue;
            }
            if (nearestDistance < 0.0) nearestDistance = std::sqrt(nearest.squared);
            // The rest of the path is at most this long: it cannot come closer.
            const double reach = provenLimit - travelled + longestStep + nearestDistance;
            if (squared > reach * reach) {
                endReached = true;
                longestKeepingLimit = limitStillProven(provenLimit, std::sqrt(squared) - reach);
                break;
            }
        }
    }

    // The nearest point lies on one of the two segments beside the nearest
    // step point (the steps are short against the flight's curvature).
    double bestSquared = std::numeric_limits<double>::infinity();
    const double stepAt = speed > 0.0 ? (nearest.at - nearest.before).length() : 0.0;
    if (nearest.hasBefore) testSegment(nearest.before, nearest.at, nearest.pathLength - stepAt, target, bestSquared, best);
    if (nearest.hasAfter) testSegment(nearest.at, nearest.after, nearest.pathLength, target, bestSquared, best);
    if (!nearest.hasBefore) best.pathLength = 0.0;
    best.distance = std::sqrt(std::min(bestSquared, nearest.squared));
    best.cutShort = !endReached && nearest.hasBefore && !nearest.hasAfter;
    if (limits) {
        // A shorter limit keeps the result while it still lets the trace take the step past its
        // nearest point (or, for a trace that may come nearer beyond its last point, that point).
        LengthLimitWindow own;
        own.above = best.cutShort ? travelled : nearest.pathLength;
        own.below = longestKeepingLimit;
        if (!(start.lengthLimit > 0.0)) own.above = std::numeric_limits<double>::infinity();
        limits->narrow(own);
    }
    return best;
}

} // namespace originfit
