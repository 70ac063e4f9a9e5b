/*
 * Steps a drop's flight from its start with a fixed time step, updating velocity first and then
 * position with the new velocity. Points, colours and, if asked for, velocities grow together from
 * the start point, while the path sums gain an entry only per step and so stay one shorter.
 */
#include "tests/support/PlainFlight.h"

#include "drop/FlightPhysics.h"

#include <cmath>

namespace testsupport::plain {

Flight traceBack(const flight::TraceStart& start)
{
    Flight flight;
    const float startSpeed = start.velocity.length();
    if (start.velocity.z() > 0.0f && start.ignoreUpward) return flight;
    // A zero speed makes this quotient unusable; the check after the first point returns before it
    // is used.
    const float dt = static_cast<float>(flight::kStartStepLength / static_cast<double>(startSpeed));
    const double breakUp = flight::breakUpSpeed(start.surfaceTension, start.diameter);

    flight.points.push_back(start.position);
    flight.colors.push_back(startSpeed >= breakUp ? flight::kBreakUpColor : start.lineColor);
    if (start.recordVelocities) flight.velocities.push_back(start.velocity);
    if (!(start.lengthLimit > 0.0f && startSpeed > 0.0f && std::isfinite(startSpeed))) return flight;

    osg::Vec3f p = start.position;
    osg::Vec3f v = start.velocity;
    float travelled = 0.0f;
    float pathSum = 0.0f;
    while (flight.points.size() < flight::kMaxTrajectoryPoints && !(p.z() < start.floorHeight)) {
        if (start.airResistance) {
            // The rate is taken once, before the components change, so all three use the speed at
            // the start of the step.
            const float k = flight::dragRate(v.length(), start.diameter, start.density);
            v.x() += k * v.x() * dt;
            v.y() += k * v.y() * dt;
            v.z() += (k * v.z() - flight::kGravity) * dt;
        } else {
            v.z() += -flight::kGravity * dt;
        }
        bool capped = false;
        if (v.length() >= breakUp) {
            v.normalize();
            v *= static_cast<float>(breakUp);
            capped = true;
        }
        const osg::Vec3f previous = p;
        p += v * dt;
        // This sum decides when to stop, while pathSum measures between the rounded positions; the
        // two can differ in their last bits.
        travelled += (v * dt).length();
        pathSum += (p - previous).length();
        flight.points.push_back(p);
        flight.colors.push_back(capped ? flight::kBreakUpColor : start.lineColor);
        if (start.recordVelocities) flight.velocities.push_back(v);
        flight.pathSums.push_back(pathSum);
        // The point that crosses the limit is kept: with steps of 0.4 and a limit of 1, the flight
        // ends after the third step, at 1.2. A NaN length also stops it here.
        if (!(travelled < start.lengthLimit)) break;
    }
    return flight;
}

} // namespace testsupport::plain
