// A drop: its construction, line geometry and material, and its operations
// as thin members over the flight (drop/Flight.h), the impact-speed solver
// (drop/ImpactSpeedSolver.h) and the closest approach
// (origin/pairs/ClosestApproach.h), fed from the dataset's panel and the plug-in's
// toggles.
#include "dataset/Drop.h"

#include "dataset/Gorix.h"
#include "drop/Flight.h"
#include "drop/ImpactSpeedSolver.h"
#include "origin/pairs/ClosestApproach.h"
#include "plugin/GorixPlugin.h"

#include <osg/LineWidth>

#include <cmath>
#include <cstdio>

namespace {

// Gives back the room of `items` beyond a quarter over its size. A trace
// appends point by point, and the doubling of a growing array leaves up to
// half of it unused: for a file of tens of thousands of stains, hundreds of
// MB. A trace no longer than the one before fits in the room it left, so
// traces of the same lengths allocate nothing after the first.
template <class Items>
void giveBackSlack(Items& items)
{
    // With 1000 items the spare room may reach 266: a capacity of 2048 leaves 1048 unused and is
    // shrunk, one of 1200 stays. The constant 16 keeps very short arrays from being reallocated
    // over a few entries. Shrinking may move the storage, so pointers into the array do not
    // outlive this call.
    if (items.capacity() - items.size() > items.size() / 4 + 16) items.shrink_to_fit();
}

} // namespace

// Expects a non-null owner whose `datasetGroup` already exists, because the drop registers itself
// with both the group and the list while it is being built.
Drop::Drop(Gorix* owner)
{
    position.set(0.0f, 0.0f, 0.0f);
    velocity.set(0.0f, 0.0f, 0.0f);
    offsetPending = true;
    dataset = owner;
    // Makes the first successful trace record velocities; that trace then clears the flag.
    recordVelocities = true;

    geode = new osg::Geode;
    dataset->datasetGroup->addChild(geode.get());
    dataset->drops.push_back(this);

    measured = false;
    diameter = 0.0;
    stainWidth = 0.0;

    materialRef_ = new osg::Material;
    material = materialRef_.get();
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    const osg::Vec4f grey(0.9f, 0.9f, 0.9f, 1.0f);
    material->setAmbient(osg::Material::FRONT_AND_BACK, grey);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, grey);
    material->setSpecular(osg::Material::FRONT_AND_BACK, grey);
    material->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    const osg::Vec4f lineColor = lineColorOf(*dataset);
    // Replaces the grey diffuse and white emission set above; ambient and specular stay grey.
    material->setDiffuse(osg::Material::FRONT_AND_BACK, lineColor);
    material->setEmission(osg::Material::FRONT_AND_BACK, lineColor);
    material->setShininess(osg::Material::FRONT_AND_BACK, 16.0f);

    osg::ref_ptr<osg::LineWidth> lineWidth = new osg::LineWidth(1.0f);
    lineWidth->setWidth(2.0f);

    stateSetRef_ = new osg::StateSet;
    stateSet = stateSetRef_.get();
    stateSet->setAttributeAndModes(material, osg::StateAttribute::ON);
    stateSet->setAttributeAndModes(lineWidth.get(), osg::StateAttribute::ON);
    // Without lighting the lines take their colour from the per-vertex colour array, not from the
    // material.
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    stateSet->setMode(GL_BLEND, osg::StateAttribute::OFF);
    stateSet->setRenderingHint(osg::StateSet::OPAQUE_BIN);
    stateSet->setNestRenderBins(false);
}

Drop::~Drop()
{
    geode = nullptr;
}

void Drop::buildGeometry()
{
    geometryRef_ = new osg::Geometry;
    geometry = geometryRef_.get();
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(false);

    pointsRef_ = new osg::Vec3Array;
    points = pointsRef_.get();
    pointVelocitiesRef_ = new osg::Vec3Array;
    pointVelocities = pointVelocitiesRef_.get();
    pointColorsRef_ = new osg::Vec4Array;
    pointColors = pointColorsRef_.get();
    // The count of 2 is a placeholder; showTrajectory() sets the real one before anything is
    // drawn.
    drawArraysRef_ = new osg::DrawArrays(GL_LINE_STRIP, 0, 2);
    drawArrays = drawArraysRef_.get();

    // Has to follow the creation of the arrays and `drawArrays`, which the update dereferences.
    // The new geometry has no arrays yet, so this update also attaches them.
    updateTrajectory();

    geometry->addPrimitiveSet(drawArrays);
    geometry->setStateSet(stateSet);
    // A repeated call replaces the earlier line, so the geode keeps a single drawable.
    if (geode->getNumDrawables() > 0) geode->removeDrawables(0, 1);
    geode->addDrawable(geometry);
}

void Drop::attachArrays()
{
    geometry->setVertexArray(points);
    geometry->setColorArray(pointColors, osg::Array::BIND_UNDEFINED);
    // One colour per vertex requires `pointColors` to stay as long as `points`.
    geometry->setColorBinding(osg::Geometry::BIND_PER_VERTEX);
}

Drop::TrajectoryControls Drop::trajectoryControls() const
{
    // Needs the plug-in instance and both of its toggles to exist.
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
    // The comparison is strict: a level start with z = 0 does not count as upward.
    return velocity.z() > 0.0f && controls.ignoreUpward;
}

void Drop::updateTrajectory()
{
    // Both halves get the same snapshot, so they agree on whether an upward flight is left out.
    const TrajectoryControls controls = trajectoryControls();
    traceTrajectory(controls);
    showTrajectory(controls);
}

void Drop::traceTrajectory(const TrajectoryControls& controls)
{
    points->clear();
    pointColors->clear();
    // While recording is off, the velocities of the last recording trace stay, and their number
    // may differ from that of `points`.
    if (recordVelocities) pointVelocities->clear();
    cumulativeLengths.clear();
    firstNotANumber = 0;

    // Returning here leaves `recordVelocities` set, so a later successful trace still records.
    if (!flight::traceBack(traceStart(velocity, controls), *points, *pointColors, *pointVelocities, cumulativeLengths))
        return;
    firstNotANumber = flight::firstNotANumber(cumulativeLengths);
    giveBackSlack(points->asVector());
    giveBackSlack(pointColors->asVector());
    if (recordVelocities) giveBackSlack(pointVelocities->asVector());
    giveBackSlack(cumulativeLengths);
    // Cleared only at the end, since traceStart() passes the flag to the trace and the trimming
    // above tests it. To record again, set it before the next trace.
    recordVelocities = false;
}

flight::TraceStart Drop::traceStart(const osg::Vec3f& startVelocity, const TrajectoryControls& controls) const
{
    flight::TraceStart start;
    start.position = position;
    start.velocity = startVelocity;
    start.lengthLimit = lengthLimit;
    // Comes from the controls rather than the dataset, so a trace uses the values read beforehand.
    start.floorHeight = controls.floorHeight;
    start.airResistance = controls.airResistance;
    start.ignoreUpward = controls.ignoreUpward;
    start.diameter = diameter;
    start.density = density;
    start.surfaceTension = surfaceTension;
    start.lineColor = controls.lineColor;
    start.recordVelocities = recordVelocities;
    return start;
}

void Drop::showTrajectory(const TrajectoryControls& controls)
{
    // A count of 0 draws nothing, whatever the arrays hold.
    if (leftWithoutTrajectory(controls)) {
        drawArrays->setCount(0);
        showArrays();
        return;
    }
    // The count must come from the latest trace: a larger one would read past the end of the
    // arrays, a smaller one would cut the line short.
    drawArrays->setCount(static_cast<GLsizei>(points->size()));
    points->dirty();
    pointColors->dirty();
    showArrays();
}

void Drop::showArrays()
{
    // The arrays are refilled in place: once attached, the geometry needs only
    // to drop what it drew from them and its bound.
    if (geometry->getVertexArray() != points || geometry->getColorArray() != pointColors) {
        attachArrays();
        return;
    }
    geometry->dirtyGLObjects();
    // Without this, culling would go on using the extent of the previous path.
    geometry->dirtyBound();
}

void Drop::solveImpactSpeed()
{
    // The slider holds kappa only for datasets with `velocitySliderCarriesKappa` set; elsewhere it
    // is a start speed. `stainVolume`, `stainWidth` and `impactAngle` must be filled in before
    // this call.
    kappa = dataset->velocitySlider->getValue();
    density = static_cast<double>(dataset->rhoEdit->getValue());
    viscosity = static_cast<double>(dataset->viscosityEdit->getValue());
    surfaceTension = static_cast<double>(dataset->surfaceTensionEdit->getValue());
    diameter = impact::dropDiameter(stainVolume, kappa);
    impactSpeed = impact::kStartSpeed;

    const impact::SpeedSolution solution =
        impact::solveSpreadEquation(std::sin(impactAngle), stainWidth, diameter, density, viscosity, surfaceTension);
    // Stored whether or not the solver converged; failure adds only a message on stderr, so
    // callers get no signal of it.
    impactSpeed = solution.speed;
    if (solution.converged) return;
    if (fileLine > 0)
        std::fprintf(stderr, "%s:%d: Could not solve the velocity equation\n", dataset->fileNameLabel->getName().c_str(),
                     fileLine);
    else
        std::fprintf(stderr, "Could not solve the velocity equation\n");
}

approach::TrajectoryView Drop::trajectoryView() const
{
    // The three parts must stem from the same trace, since the lengths and the not-a-number index
    // describe exactly these points.
    return approach::viewOf(*points, cumulativeLengths, firstNotANumber);
}

float Drop::segmentDistanceSquared(const Drop& other, int i, int j) const
{
    return approach::segmentDistanceSquared(trajectoryView(), other.trajectoryView(), i, j);
}

float Drop::trajectoryIntersection(const Drop& other, osg::Vec3f& point) const
{
    // Reads the arrays of both drops, so neither may be traced while this runs.
    return approach::trajectoryIntersection(trajectoryView(), other.trajectoryView(), point);
}
