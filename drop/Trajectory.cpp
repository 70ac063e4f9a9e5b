// The back-traced flight of a drop (Drop::updateTrajectory): explicit Euler
// steps backwards in time from the stain, velocity first, under gravity and
// optionally air drag, with the speed capped at the break-up speed.
#include "Drop.h"

#include "FlightPhysics.h"
#include "Gorix.h"
#include "GorixPlugin.h"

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

} // namespace

void Drop::updateTrajectory()
{
    points->clear();
    pointColors->clear();
    if (recordVelocities) pointVelocities->clear();
    cumulativeLengths.clear();
    firstNonFiniteLength = 0;

    const float startSpeed = velocity.length();
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    if (velocity.z() > 0.0f && plugin.ignoreUpwardButton->getState()) {
        drawArrays->setCount(0);
        attachArrays();
        return;
    }

    const float dt = static_cast<float>(flight::kStartStepLength / static_cast<double>(startSpeed));
    const double breakUpSpeed = flight::breakUpSpeed(surfaceTension, diameter);
    const osg::Vec4f lineColor = lineColorOf(*dataset);

    pointColors->push_back(startSpeed >= breakUpSpeed ? kBreakUpColor : lineColor);
    if (recordVelocities) pointVelocities->push_back(velocity);
    points->push_back(position);

    const bool airResistance = plugin.airResistanceButton->getState();
    // A drop at rest, or with a speed that is not a number, has no time step: it shows its stain only.
    const bool hasTimeStep = startSpeed > 0.0f && std::isfinite(startSpeed);
    if (lengthLimit > 0.0f && hasTimeStep) {
        osg::Vec3f p = position;
        osg::Vec3f v = velocity;
        float travelled = 0.0f;
        while (points->size() < kMaxTrajectoryPoints) {
            if (p.z() < dataset->floorHeight) break;
            stepVelocity(v, dt, airResistance, diameter, density);
            pointColors->push_back(capAtBreakUpSpeed(v, breakUpSpeed) ? kBreakUpColor : lineColor);
            const osg::Vec3f step = v * dt;
            p += step;
            travelled += step.length();
            points->push_back(p);
            if (recordVelocities) pointVelocities->push_back(v);
            if (!(travelled < lengthLimit)) break;
        }
    }

    // Running path lengths as the closest-approach search sums them: segment
    // lengths of the stored points, in order.
    cumulativeLengths.resize(points->size() - 1);
    firstNonFiniteLength = cumulativeLengths.size();
    float sum = 0.0f;
    for (size_t k = 1; k < points->size(); ++k) {
        sum += ((*points)[k] - (*points)[k - 1]).length();
        cumulativeLengths[k - 1] = sum;
        if (std::isnan(sum) && firstNonFiniteLength == cumulativeLengths.size()) firstNonFiniteLength = k - 1;
    }

    drawArrays->setCount(static_cast<GLsizei>(points->size()));
    points->dirty();
    pointColors->dirty();
    attachArrays();
    recordVelocities = false;
}
