#include "DropBuilders.h"

#include "ImpactSpeedSolver.h"

#include <cmath>

namespace testsupport {

Drop* addDrop(Gorix& dataset, const DropSpec& recipe)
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
    drop->lengthLimit = recipe.lengthLimit.value_or(dataset.lengthSlider->getValue());
    drop->buildGeometry();
    return drop;
}

void setPath(Drop& drop, const std::vector<osg::Vec3f>& path)
{
    drop.points->assign(path.begin(), path.end());
    drop.cumulativeLengths.clear();
    drop.firstNonFiniteLength = path.empty() ? 0 : path.size() - 1;
    float sum = 0.0f;
    for (size_t k = 1; k < path.size(); ++k) {
        sum += (path[k] - path[k - 1]).length();
        if (std::isnan(sum) && drop.firstNonFiniteLength == path.size() - 1) drop.firstNonFiniteLength = k - 1;
        drop.cumulativeLengths.push_back(sum);
    }
    drop.drawArrays->setCount(static_cast<GLsizei>(path.size()));
}

Drop* addStraightDrop(Gorix& dataset, const osg::Vec3f& from, const osg::Vec3f& to, int segments)
{
    DropSpec recipe;
    recipe.position = from;
    recipe.velocity = to - from;
    Drop* drop = addDrop(dataset, recipe);
    std::vector<osg::Vec3f> path;
    for (int k = 0; k <= segments; ++k)
        path.push_back(from + (to - from) * (static_cast<float>(k) / static_cast<float>(segments)));
    setPath(*drop, path);
    return drop;
}

} // namespace testsupport
