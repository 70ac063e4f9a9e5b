// A dataset's reaction to its own panel controls.
#include "dataset/Gorix.h"

#include "dataset/Drop.h"
#include "dataset/PhaseReport.h"
#include "drop/ImpactSpeedSolver.h"
#include "plugin/GorixPlugin.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// Scales a measured drop to its impact speed: re-solved from the stain size
// and the current fluid controls when the stain has a size, else the speed the
// file gave (an NFI stain).
void applyMeasuredSpeed(Drop& drop)
{
    if (drop.hasStainSize()) drop.solveImpactSpeed();
    drop.velocity.normalize();
    drop.velocity *= impact::singlePrecisionSpeed(drop.impactSpeed);
}

} // namespace

void Gorix::tabletValueEvent(velmora::mvTUIElement* element)
{
    const bool speedOrFluidControl = element == lengthSlider || element == velocitySlider ||
                                     element == originVelocitySlider || element == rhoEdit ||
                                     element == viscosityEdit || element == surfaceTensionEdit;
    if (speedOrFluidControl) {
        const WorkerPool::EventScope event(*GorixPlugin::plugin->workerPool);
        applySpeedAndFluidControls(element);
        return;
    }
    if (element == lineColorButton) applyLineColor();
}

void Gorix::applyLengthLimit()
{
    const float limit = lengthSlider->getValue();
    for (Drop* drop : drops) drop->lengthLimit = limit;
}

void Gorix::applySpeedAndFluidControls(velmora::mvTUIElement* element)
{
    applyLengthLimit();
    for (Drop* drop : drops) {
        if (drop->measured) {
            applyMeasuredSpeed(*drop);
            continue;
        }
        drop->velocity.normalize();
        if (element == velocitySlider) {
            drop->recordVelocities = true;
            drop->offsetPending = true;
            drop->velocity *= velocitySlider->getValue();
        } else {
            drop->applyOriginVelocity(this, originVelocitySlider->getValue());
        }
    }
    updateOriginVelocityRange();
    updateTrajectoriesAndOrigin();
    reportOrigin();
    fitOriginIfEnabled();
}

osg::Vec4f lineColorOf(const Gorix& dataset)
{
    const velmora::mvTUIColorButton& button = *dataset.lineColorButton;
    return osg::Vec4f(button.getRed(), button.getGreen(), button.getBlue(), button.getAlpha());
}

void Gorix::applyLineColor()
{
    const osg::Vec4f color = lineColorOf(*this);
    for (Drop* drop : drops) {
        drop->material->setDiffuse(osg::Material::FRONT_AND_BACK, color);
        drop->material->setEmission(osg::Material::FRONT_AND_BACK, color);
        drop->stateSet->setAttributeAndModes(drop->material, osg::StateAttribute::ON);
    }
}

void Gorix::updateOriginVelocityRange()
{
    float largestOffset = 0.0f;
    for (const Drop* drop : drops) largestOffset = std::max(largestOffset, drop->originSpeedOffset);
    const float minimum = velocitySlider->getValue() - largestOffset;
    originVelocitySlider->setMin(minimum);
    originVelocitySlider->setMax(static_cast<float>(static_cast<double>(minimum) + 20.0));
}

void Gorix::updateAllTrajectories()
{
    traceAllTrajectories();
    showTrajectories();
}

void Gorix::updateTrajectoriesAndOrigin()
{
    traceAllTrajectories();
    computeOriginIfEnabled();
    showTrajectories();
}

void Gorix::traceAllTrajectories()
{
    if (drops.empty()) return;
    const GorixPlugin& plugin = *GorixPlugin::plugin;
    const Drop::TrajectoryControls controls = drops.front()->trajectoryControls();
    // The estimate that follows reads every trajectory's segments: made
    // beside the trace, on the lane whose cache holds the points, they take
    // no loop of their own.
    const bool withSegments = plugin.originTypeButton->getState();
    PhaseReport progress(*this, "trajectories", "drops", drops.size());
    std::atomic<size_t> traced{0};
    plugin.workerPool->forEach(drops.size(), [&](size_t k, int lane) {
        Drop& drop = *drops[k];
        drop.traceTrajectory(controls);
        if (withSegments) drop.segments.assign(drop.trajectoryView().points, drop.points->size());
        if (!progress.watched()) return;
        const size_t done = traced.fetch_add(1, std::memory_order_relaxed) + 1;
        if (lane == 0) progress.step(done); // the host's thread
    });
    segmentsCurrent_ = withSegments;
    trajectoriesToShow_ = true;
    estimateCurrent = false; // until an estimate of these trajectories finds a pair
}

void Gorix::showTrajectories()
{
    if (!trajectoriesToShow_ || drops.empty()) return;
    trajectoriesToShow_ = false;
    // The controls stand as the trace read them: nothing between a trace and
    // its showing (the estimate) changes a control.
    const Drop::TrajectoryControls controls = drops.front()->trajectoryControls();
    for (Drop* drop : drops) drop->showTrajectory(controls);
}

void Gorix::computeOriginIfEnabled()
{
    if (GorixPlugin::plugin->originTypeButton->getState()) computeOrigin();
}

void Gorix::reportOrigin() const
{
    std::fprintf(stderr, "Origin: %f;%f;%f, standardDeviation=%f\n", static_cast<double>(origin.x()),
                 static_cast<double>(origin.y()), static_cast<double>(origin.z()),
                 static_cast<double>(static_cast<float>(standardDeviation)));
}
