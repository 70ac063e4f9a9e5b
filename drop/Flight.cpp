#include "drop/Flight.h"

#include "drop/FlightPhysics.h"

#include <algorithm>
#include <cmath>

namespace flight {
namespace {

// One velocity step back in time over dt (s) under gravity and drag: the
// drag adds speed along the velocity at `dragRate` (1/s, see dragRateOver),
// gravity pulls along -z.
void stepWithDrag(osg::Vec3f& v, float dt, float dragRate)
{
    v.x() += dragRate * v.x() * dt;
    v.y() += dragRate * v.y() * dt;
    v.z() += (dragRate * v.z() - kGravity) * dt;
}

// One velocity step back in time over dt (s) under gravity alone.
void stepWithoutDrag(osg::Vec3f& v, float dt) { v.z() += -kGravity * dt; }

// What stays the same over the steps of one trace.
struct Steps {
    float dt = 0.0f;            // s
    bool airResistance = true;
    double dragDivisor = 0.0;   // kg/m², 4 D ρ (see dragDivisor)
    double breakUpSpeed = 0.0;  // m/s
    float floorHeight = 0.0f;   // m
    float lengthLimit = 0.0f;   // m
    osg::Vec4f lineColor;
};

// The steps of the flight from the stain (point 0, already stored with its
// colour and velocity): velocity step, speed cap, position step, until the
// floor, the length limit or kMaxTrajectoryPoints. Appends each point, its
// colour, its velocity (while `record`) and the running path length of the
// stored points (segment by segment in order, as the closest-approach search
// walks them).
//
// The speed that caps a step is the speed the next step's drag rate is
// formed from (the velocity is the same unless the cap rescaled it), so one
// square root serves both.
void flyBack(const Steps& steps, osg::Vec3f p, osg::Vec3f v, bool record, osg::Vec3Array& points,
             osg::Vec4Array& colors, osg::Vec3Array& velocities, std::vector<float>& pathSums)
{
    float travelled = 0.0f;
    float pathSum = 0.0f;
    float speed = v.length(); // m/s, of v as it stands
    for (size_t count = points.size(); count < kMaxTrajectoryPoints; ++count) {
        if (p.z() < steps.floorHeight) break;
        if (steps.airResistance)
            stepWithDrag(v, steps.dt, dragRateOver(speed, steps.dragDivisor));
        else
            stepWithoutDrag(v, steps.dt);
        speed = v.length();
        const bool breaksUp = speed >= steps.breakUpSpeed;
        if (breaksUp) {
            v.normalize();
            v *= static_cast<float>(steps.breakUpSpeed);
            speed = v.length();
        }
        colors.push_back(breaksUp ? kBreakUpColor : steps.lineColor);
        const osg::Vec3f step = v * steps.dt;
        const osg::Vec3f previous = p;
        p += step;
        travelled += step.length();
        points.push_back(p);
        if (record) velocities.push_back(v);
        pathSum += (p - previous).length();
        pathSums.push_back(pathSum);
        if (!(travelled < steps.lengthLimit)) break;
    }
}

} // namespace

bool traceBack(const TraceStart& start, osg::Vec3Array& points, osg::Vec4Array& colors,
               osg::Vec3Array& velocities, std::vector<float>& pathSums)
{
    const float startSpeed = start.velocity.length();
    if (start.velocity.z() > 0.0f && start.ignoreUpward) return false;

    const float dt = static_cast<float>(kStartStepLength / static_cast<double>(startSpeed));
    const double breakUp = breakUpSpeed(start.surfaceTension, start.diameter);

    colors.push_back(startSpeed >= breakUp ? kBreakUpColor : start.lineColor);
    if (start.recordVelocities) velocities.push_back(start.velocity);
    points.push_back(start.position);

    // A drop at rest, or with a speed that is not a number, has no time step: it shows its stain only.
    const bool hasTimeStep = startSpeed > 0.0f && std::isfinite(startSpeed);
    if (!(start.lengthLimit > 0.0f && hasTimeStep)) return true;

    Steps steps;
    steps.dt = dt;
    steps.airResistance = start.airResistance;
    steps.dragDivisor = dragDivisor(start.diameter, start.density);
    steps.breakUpSpeed = breakUp;
    steps.floorHeight = start.floorHeight;
    steps.lengthLimit = start.lengthLimit;
    steps.lineColor = start.lineColor;
    flyBack(steps, start.position, start.velocity, start.recordVelocities, points, colors, velocities, pathSums);
    return true;
}

size_t firstNotANumber(const std::vector<float>& sums)
{
    if (sums.empty() || !std::isnan(sums.back())) return sums.size();
    const auto first = std::find_if(sums.begin(), sums.end(), [](float sum) { return std::isnan(sum); });
    return static_cast<size_t>(first - sums.begin());
}

} // namespace flight
