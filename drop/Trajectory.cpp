// The back-traced flight of a drop (Drop::updateTrajectory): explicit Euler
// steps backwards in time from the stain, velocity first, under gravity and
// optionally air drag, with the speed capped at the break-up speed.
#include "dataset/Drop.h"

#include "drop/FlightPhysics.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"

#include <algorithm>
#include <cmath>

namespace {

// Ends a path whose steps no longer lengthen it in single precision (a start
// speed far above the break-up speed shrinks every capped step).
constexpr size_t kMaxTrajectoryPoints = 100000;

const osg::Vec4f kBreakUpColor(1.0f, 0.0f, 0.0f, 1.0f);

osg::Vec4f lineColorOf(const Gorix& dataset)
{
    const velmora::mvTUIColorButton& button = *dataset.lineColorButton;
    return osg::Vec4f(button.getRed(), button.getGreen(), button.getBlue(), button.getAlpha());
}

// One velocity step back in time over dt (s): drag adds speed along the
// velocity, gravity pulls along -z.
void stepVelocity(osg::Vec3f& v, float dt, bool airResistance, double diameter, double density)
{
    if (!airResistance) {
        v.z() += -flight::kGravity * dt;
        return;
    }
    const float k = flight::dragRate(v.length(), diameter, density);
    v.x() += k * v.x() * dt;
    v.y() += k * v.y() * dt;
    v.z() += (k * v.z() - flight::kGravity) * dt;
}

// Caps v at the break-up speed; true when it was at or above it.
bool capAtBreakUpSpeed(osg::Vec3f& v, double breakUpSpeed)
{
    if (!(v.length() >= breakUpSpeed)) return false;
    v.normalize();
    v *= static_cast<float>(breakUpSpeed);
    return true;
}

// What stays the same over the steps of one trajectory update.
struct Flight {
    float dt = 0.0f;            // s
    bool airResistance = true;
    double diameter = 0.0;      // m
    double density = 0.0;       // kg/m³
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
void flyBack(const Flight& flight, osg::Vec3f p, osg::Vec3f v, bool record, osg::Vec3Array& points,
             osg::Vec4Array& colors, osg::Vec3Array& velocities, std::vector<float>& pathSums)
{
    float travelled = 0.0f;
    float pathSum = 0.0f;
    for (size_t count = points.size(); count < kMaxTrajectoryPoints; ++count) {
        if (p.z() < flight.floorHeight) break;
        stepVelocity(v, flight.dt, flight.airResistance, flight.diameter, flight.density);
        colors.push_back(capAtBreakUpSpeed(v, flight.breakUpSpeed) ? kBreakUpColor : flight.lineColor);
        const osg::Vec3f step = v * flight.dt;
        const osg::Vec3f previous = p;
        p += step;
        travelled += step.length();
        points.push_back(p);
        if (record) velocities.push_back(v);
        pathSum += (p - previous).length();
        pathSums.push_back(pathSum);
        if (!(travelled < flight.lengthLimit)) break;
    }
}

// Index of the first running sum that is not a number; the count when there
// is none. A sum that is not a number stays so, so only the last needs a look
// when all are numbers.
size_t firstNotANumber(const std::vector<float>& sums)
{
    if (sums.empty() || !std::isnan(sums.back())) return sums.size();
    const auto first = std::find_if(sums.begin(), sums.end(), [](float sum) { return std::isnan(sum); });
    return static_cast<size_t>(first - sums.begin());
}

} // namespace

Drop::TrajectoryControls Drop::trajectoryControls() const
{
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    TrajectoryControls controls;
    controls.ignoreUpward = plugin.ignoreUpwardButton->getState();
    controls.airResistance = plugin.airResistanceButton->getState();
    controls.lineColor = lineColorOf(*dataset);
    controls.floorHeight = dataset->floorHeight;
    return controls;
}

bool Drop::leftWithoutTrajectory(const TrajectoryControls& controls) const
{
    return velocity.z() > 0.0f && controls.ignoreUpward;
}

void Drop::updateTrajectory()
{
    const TrajectoryControls controls = trajectoryControls();
    traceTrajectory(controls);
    showTrajectory(controls);
}

void Drop::traceTrajectory(const TrajectoryControls& controls)
{
    points->clear();
    pointColors->clear();
    if (recordVelocities) pointVelocities->clear();
    cumulativeLengths.clear();
    firstNonFiniteLength = 0;

    const float startSpeed = velocity.length();
    if (leftWithoutTrajectory(controls)) return;

    const float dt = static_cast<float>(flight::kStartStepLength / static_cast<double>(startSpeed));
    const double breakUpSpeed = flight::breakUpSpeed(surfaceTension, diameter);
    const osg::Vec4f& lineColor = controls.lineColor;

    pointColors->push_back(startSpeed >= breakUpSpeed ? kBreakUpColor : lineColor);
    if (recordVelocities) pointVelocities->push_back(velocity);
    points->push_back(position);

    // A drop at rest, or with a speed that is not a number, has no time step: it shows its stain only.
    const bool hasTimeStep = startSpeed > 0.0f && std::isfinite(startSpeed);
    if (lengthLimit > 0.0f && hasTimeStep) {
        Flight flight;
        flight.dt = dt;
        flight.airResistance = controls.airResistance;
        flight.diameter = diameter;
        flight.density = density;
        flight.breakUpSpeed = breakUpSpeed;
        flight.floorHeight = controls.floorHeight;
        flight.lengthLimit = lengthLimit;
        flight.lineColor = lineColor;
        flyBack(flight, position, velocity, recordVelocities, *points, *pointColors, *pointVelocities,
                cumulativeLengths);
    }
    firstNonFiniteLength = firstNotANumber(cumulativeLengths);
    recordVelocities = false;
}

void Drop::showTrajectory(const TrajectoryControls& controls)
{
    if (leftWithoutTrajectory(controls)) {
        drawArrays->setCount(0);
        attachArrays();
        return;
    }
    drawArrays->setCount(static_cast<GLsizei>(points->size()));
    points->dirty();
    pointColors->dirty();
    attachArrays();
}
