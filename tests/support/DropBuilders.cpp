/*
 * Makes drops whose trajectory is either computed from a start state or laid down point by point.
 * A straight drop takes both steps in order: it is built like any other, then its computed path is
 * replaced.
 */
#include "tests/support/DropBuilders.h"

#include "drop/ImpactSpeedSolver.h"
#include "tests/support/PlainClosestApproach.h"
#include "tests/support/PlainTrajectory.h"

#include <utility>

namespace testsupport {

Drop* addDrop(Gorix& dataset, const DropRecipe& recipe)
{
    Drop* drop = new Drop(&dataset);
    drop->position = recipe.position;
    drop->velocity = recipe.velocity;
    drop->measured = recipe.measured;
    drop->directionAngle = recipe.directionAngle;
    drop->diameter = recipe.diameter > 0.0 ? recipe.diameter : impact::fixedDropDiameter();
    drop->density = recipe.density;
    drop->viscosity = impact::kFixedViscosity;
    drop->surfaceTension = recipe.surfaceTension;
    drop->kappa = impact::kFixedKappa;
    drop->impactSpeed = recipe.velocity.length();
    // The argument of value_or is evaluated even when the recipe has a limit, so the dataset's
    // slider must exist.
    drop->lengthLimit = recipe.lengthLimit.value_or(dataset.lengthSlider->getValue());
    drop->buildGeometry();
    return drop;
}

void setPath(Drop& drop, const std::vector<osg::Vec3f>& path)
{
    // Points, running lengths, NaN marker and draw count describe one path and must change
    // together.
    drop.points->assign(path.begin(), path.end());
    plain::RunningSums running = plain::runningSums(path);
    drop.cumulativeLengths = std::move(running.sums);
    drop.firstNotANumber = running.firstNotANumber;
    drop.drawArrays->setCount(static_cast<GLsizei>(path.size()));
}

Drop* addStraightDrop(Gorix& dataset, const osg::Vec3f& from, const osg::Vec3f& to, int segments)
{
    DropRecipe recipe;
    recipe.position = from;
    // The displacement doubles as velocity, so a 2 m path gives an impact speed of 2 m/s.
    recipe.velocity = to - from;
    Drop* drop = addDrop(dataset, recipe);
    setPath(*drop, straightTrajectory(from, to, segments).path());
    return drop;
}

} // namespace testsupport
