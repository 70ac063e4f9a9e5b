#include "dataset/FitDrops.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"

namespace {

originfit::StainNoiseInput noiseInputOf(const Drop& drop)
{
    originfit::StainNoiseInput stain;
    stain.direction = osg::Vec3d(drop.velocity);
    stain.direction.normalize();
    stain.hasAngles = drop.measured;
    stain.impactAngle = drop.impactAngle;
    stain.directionAngle = drop.directionAngle;
    stain.hasStainSize = drop.hasStainSize();
    stain.impactSpeed = drop.velocity.length();
    stain.diameter = drop.diameter;
    stain.density = drop.density;
    stain.viscosity = drop.viscosity;
    stain.surfaceTension = drop.surfaceTension;
    return stain;
}

} // namespace

std::vector<originfit::FitDrop> fitDropsOf(const Gorix& dataset, const originfit::FitNoise& noise, bool airResistance)
{
    std::vector<originfit::FitDrop> drops;
    drops.reserve(dataset.drops.size());
    for (const Drop* drop : dataset.drops) {
        originfit::FitDrop fitDrop;
        originfit::FlightStart& flight = fitDrop.flight;
        flight.position = osg::Vec3d(drop->position);
        flight.velocity = osg::Vec3d(drop->velocity);
        flight.diameter = drop->diameter;
        flight.density = drop->density;
        flight.surfaceTension = drop->surfaceTension;
        flight.lengthLimit = drop->lengthLimit;
        flight.floorHeight = dataset.floorHeight;
        flight.airResistance = airResistance;
        fitDrop.speedHeld = !drop->hasStainSize();
        fitDrop.usable = drop->points && drop->points->size() >= 2;
        fitDrop.startCovariance = originfit::startValueCovariance(noiseInputOf(*drop), noise);
        drops.push_back(fitDrop);
    }
    return drops;
}
