/*
 * Steps one flight forward in fixed time steps and measures one line-to-line distance, working
 * only on the caller's buffer and locals. Each step changes the velocity first, then caps it, then
 * moves the position with the result, so the order of these calls decides the points.
 */
#include "bench/ArithmeticFloor.h"

#include "origin/pairs/ClosestApproach.h"
#include "drop/FlightPhysics.h"

#include <cmath>

namespace floorbench {

namespace {

void stepVelocity(osg::Vec3f& v, float dt, const Flight& flight)
{
    if (!flight.airResistance) {
        v.z() += -flight::kGravity * dt;
        return;
    }
    // Taken from the speed before any component changes, so all three axes share one rate.
    const float k = flight::dragRate(v.length(), flight.diameter, flight.density);
    v.x() += k * v.x() * dt;
    v.y() += k * v.y() * dt;
    v.z() += (k * v.z() - flight::kGravity) * dt;
}

void capSpeed(osg::Vec3f& v, double breakUpSpeed)
{
    // Written negated so that a NaN speed also returns here.
    if (!(v.length() >= breakUpSpeed)) return;
    v.normalize();
    v *= static_cast<float>(breakUpSpeed);
}

} // namespace

size_t eulerSteps(const Flight& flight, osg::Vec3f* points, size_t capacity)
{
    if (capacity == 0) return 0;
    points[0] = flight.position;
    const float startSpeed = flight.velocity.length();
    // Guards the division below; zero and NaN speeds both stop at the stain.
    if (!(startSpeed > 0.0f)) return 1;
    // Fixed for the whole flight: doubling the start speed halves it.
    const float dt = static_cast<float>(flight::kStartStepLength / static_cast<double>(startSpeed));
    const double breakUpSpeed = flight::breakUpSpeed(flight.surfaceTension, flight.diameter);

    osg::Vec3f p = flight.position;
    osg::Vec3f v = flight.velocity;
    float travelled = 0.0f;
    size_t count = 1;
    while (count < capacity) {
        // Tested before stepping, so the first point below the floor is still written.
        if (p.z() < flight.floorHeight) break;
        stepVelocity(v, dt, flight);
        capSpeed(v, breakUpSpeed);
        const osg::Vec3f step = v * dt;
        p += step;
        travelled += step.length();
        points[count++] = p;
        if (!(travelled < flight.lengthLimit)) break;
    }
    return count;
}

float lineDistanceSquared(const osg::Vec3f& a0, const osg::Vec3f& a1, const osg::Vec3f& b0, const osg::Vec3f& b1)
{
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestLinePoints(a0, a1 - a0, b0, b1 - b0, c1, c2);
    return (c1 - c2).length2();
}

} // namespace floorbench
