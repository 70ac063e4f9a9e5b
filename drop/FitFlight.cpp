#include "drop/FitFlight.h"

#include "drop/FlightPhysics.h"
#include "drop/FitFlightTrace.h"

#include <algorithm>
#include <cmath>

namespace originfit {
namespace {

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

// The slowest speed (m/s) the fit reads off a flight: one that comes to rest
// (straight up at its apex) has no speed to compare there, and its steps'
// lengths, near zero, would make the log of its speed and that log's slope
// along the path unbounded.
constexpr double kSlowestSpeed = 0.05;

// The speed (m/s) and the slope of its logarithm (1/m) at `best.pathLength`
// on the nearest step's two segments, each stepped in `dt` seconds: the
// steps' speeds (each at least kSlowestSpeed) at their middles, joined in a
// straight line.
void setSpeedAtNearest(const NearestStep& nearest, double startSpeed, double dt, ClosestOnFlight& best)
{
    best.speed = startSpeed;
    best.logSpeedSlope = 0.0;
    if (!nearest.hasBefore) return;
    const double shortest = kSlowestSpeed * dt;
    const double lengthBefore = std::max(shortest, (nearest.at - nearest.before).length());
    best.speed = lengthBefore / dt;
    if (!nearest.hasAfter) return;
    const double lengthAfter = std::max(shortest, (nearest.after - nearest.at).length());
    const double middleBefore = nearest.pathLength - 0.5 * lengthBefore;
    const double middleAfter = nearest.pathLength + 0.5 * lengthAfter;
    const double logBefore = std::log(lengthBefore / dt);
    best.logSpeedSlope = (std::log(lengthAfter / dt) - logBefore) / (middleAfter - middleBefore);
    best.speed = std::exp(logBefore + best.logSpeedSlope * (best.pathLength - middleBefore));
}

// Takes the steps of a started trace (startTrace true, a length limit above
// 0) until the flight ends, the limit or the cut-off is reached, or the rest
// of the path cannot come nearer.
void stepTrace(const FlightStart& start, const osg::Vec3d& target, const TraceConstants& c, TraceEnd& end)
{
    NearestStep& nearest = end.nearest;
    osg::Vec3d p = start.position;
    osg::Vec3d v = start.velocity;
    double speed = end.speed;
    double travelled = 0.0;
    double nearestDistance = -1.0; // m, √nearest.squared once needed; -1 until then
    end.endReached = false;
    for (int count = 1; count < start.maxPoints; ++count) {
        if (p.z() < start.floorHeight) {
            end.endReached = true;
            break;
        }
        // Velocity step back in time: drag adds speed along the velocity, gravity pulls along -z.
        if (start.airResistance) {
            const double k = speed * c.dragPerSpeed * c.dt;
            v.x() += k * v.x();
            v.y() += k * v.y();
            v.z() += k * v.z() - c.gravityStep;
        } else {
            v.z() -= c.gravityStep;
        }
        speed = v.length();
        if (speed >= c.breakUpSpeed) {
            v *= c.breakUpSpeed / speed;
            speed = c.breakUpSpeed;
        }
        const osg::Vec3d previous = p;
        p += v * c.dt;
        travelled += speed * c.dt;
        const double squared = (target - p).length2();
        const bool nearer = nearest.take(previous, p, travelled, squared);
        if (!(travelled < start.lengthLimit)) {
            end.endReached = true;
            end.longestKeepingLimit = start.lengthLimit;
            break;
        }
        if (!(travelled < c.stopAt)) break;
        // A point nearer than every one before cannot end the trace: the
        // reach below is at least its distance plus a step. While the
        // flight recedes, the nearest distance stays, and so does its root.
        if (nearer) {
            nearestDistance = -1.0;
            continue;
        }
        if (nearestDistance < 0.0) nearestDistance = std::sqrt(nearest.squared);
        // The rest of the path is at most this long: it cannot come closer.
        const double reach = c.provenLimit - travelled + c.longestStep + nearestDistance;
        if (squared > reach * reach) {
            end.endReached = true;
            end.longestKeepingLimit = limitStillProven(c.provenLimit, std::sqrt(squared) - reach);
            break;
        }
    }
    end.speed = speed;
    end.travelled = travelled;
}

} // namespace

double limitStillProven(double testedLimit, double gap)
{
    constexpr double kRoundingMargin = 1e-9; // m
    return testedLimit + std::max(0.0, gap - kRoundingMargin);
}

bool startTrace(const FlightStart& start, const osg::Vec3d& target, double maxPathLength, bool keepLimits,
                ClosestOnFlight& best, TraceConstants& c, TraceEnd& end)
{
    best = ClosestOnFlight();
    const double startSpeed = start.velocity.length();
    best.point = start.position;
    best.tangent = startSpeed > 0.0 ? start.velocity / startSpeed : osg::Vec3d(0.0, 0.0, 1.0);
    best.distance = (target - start.position).length();
    if (!(startSpeed > 0.0) || !std::isfinite(startSpeed)) return false;
    best.valid = true;

    c.dt = flight::kStartStepLength / startSpeed;
    c.breakUpSpeed = flight::breakUpSpeed(start.surfaceTension, start.diameter);
    c.longestStep = std::isfinite(c.breakUpSpeed) ? c.breakUpSpeed * c.dt : std::numeric_limits<double>::infinity();
    c.dragPerSpeed = flight::kDragFactor / flight::dragDivisor(start.diameter, start.density);
    c.gravityStep = static_cast<double>(flight::kGravity) * c.dt;
    c.stopAt = std::min(start.lengthLimit, maxPathLength);
    // The early stop proves the rest of the path farther off; when the limits
    // that keep the result are asked for, it proves that for a longer one.
    c.provenLimit = keepLimits ? start.lengthLimit + kLengthLimitHeadroom : start.lengthLimit;

    end = TraceEnd();
    end.nearest.at = start.position;
    end.nearest.squared = best.distance * best.distance;
    end.speed = startSpeed;
    end.travelled = 0.0;
    end.endReached = true;
    end.longestKeepingLimit = std::numeric_limits<double>::infinity();
    if (!(start.lengthLimit > 0.0)) end.longestKeepingLimit = -std::numeric_limits<double>::infinity();
    return true;
}

void finishTrace(const FlightStart& start, const osg::Vec3d& target, const TraceEnd& end, LengthLimitWindow* limits,
                 ClosestOnFlight& best)
{
    const NearestStep& nearest = end.nearest;
    // The nearest point lies on one of the two segments beside the nearest
    // step point (the steps are short against the flight's curvature).
    double bestSquared = std::numeric_limits<double>::infinity();
    const double stepAt = end.speed > 0.0 ? (nearest.at - nearest.before).length() : 0.0;
    if (nearest.hasBefore) testSegment(nearest.before, nearest.at, nearest.pathLength - stepAt, target, bestSquared, best);
    if (nearest.hasAfter) testSegment(nearest.at, nearest.after, nearest.pathLength, target, bestSquared, best);
    if (!nearest.hasBefore) best.pathLength = 0.0;
    best.distance = std::sqrt(std::min(bestSquared, nearest.squared));
    best.cutShort = !end.endReached && nearest.hasBefore && !nearest.hasAfter;
    const double startSpeed = start.velocity.length();
    setSpeedAtNearest(nearest, startSpeed, flight::kStartStepLength / startSpeed, best);
    if (limits) {
        // A shorter limit keeps the result while it still lets the trace take the step past its
        // nearest point (or, for a trace that may come nearer beyond its last point, that point).
        LengthLimitWindow own;
        own.above = best.cutShort ? end.travelled : nearest.pathLength;
        own.below = end.longestKeepingLimit;
        if (!(start.lengthLimit > 0.0)) own.above = std::numeric_limits<double>::infinity();
        limits->narrow(own);
    }
}

ClosestOnFlight closestPointOnFlight(const FlightStart& start, const osg::Vec3d& target, double maxPathLength,
                                     LengthLimitWindow* limits)
{
    ClosestOnFlight best;
    TraceConstants constants;
    TraceEnd end;
    if (!startTrace(start, target, maxPathLength, limits != nullptr, best, constants, end)) return best;
    if (start.lengthLimit > 0.0) stepTrace(start, target, constants, end);
    finishTrace(start, target, end, limits, best);
    return best;
}

} // namespace originfit
