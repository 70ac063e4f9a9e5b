#include "DropBuilders.h"

#include "ImpactSpeedSolver.h"

namespace testsupport {

Drop* addDrop(Gorix& dataset, const DropSpec& spec)
{
    Drop* drop = new Drop(&dataset);
    drop->position = spec.position;
    drop->velocity = spec.velocity;
    drop->measured = spec.measured;
    drop->directionAngle = spec.directionAngle;
    drop->diameter = spec.diameter > 0.0 ? spec.diameter : impact::fixedDropDiameter();
    drop->density = spec.density;
    drop->viscosity = impact::kFixedViscosity;
    drop->surfaceTension = spec.surfaceTension;
    drop->kappa = impact::kFixedKappa;
    drop->impactSpeed = spec.velocity.length();
    drop->lengthLimit = spec.lengthLimit.value_or(dataset.lengthSlider->getValue());
    drop->buildGeometry();
    return drop;
}

void setPath(Drop& drop, const std::vector<osg::Vec3f>& path)
{
    drop.points->assign(path.begin(), path.end());
    drop.cumulativeLengths.clear();
    float sum = 0.0f;
    for (size_t k = 1; k < path.size(); ++k) {
        sum += (path[k] - path[k - 1]).length();
        drop.cumulativeLengths.push_back(sum);
    }
    drop.firstNonFiniteLength = drop.cumulativeLengths.size();
    drop.drawArrays->setCount(static_cast<GLsizei>(path.size()));
}

Drop* addStraightDrop(Gorix& dataset, const osg::Vec3f& from, const osg::Vec3f& to, int segments)
{
    DropSpec spec;
    spec.position = from;
    spec.velocity = to - from;
    Drop* drop = addDrop(dataset, spec);
    std::vector<osg::Vec3f> path;
    for (int k = 0; k <= segments; ++k)
        path.push_back(from + (to - from) * (static_cast<float>(k) / static_cast<float>(segments)));
    setPath(*drop, path);
    return drop;
}

} // namespace testsupport
