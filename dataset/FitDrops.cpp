#include "dataset/FitDrops.h"

#include "dataset/Drop.h"
#include "dataset/Gorix.h"

namespace {

// A trajectory of more points than this (a path of 5 m, the length slider's
// largest, takes about 500 at its start speed's step) was stepped far below its start
// speed's step length (a start speed far above the break-up speed): the fit,
// which traces each flight a hundred times and more, leaves it out.
constexpr size_t kMaxFitTrajectoryPoints = 2000;

// What measured the drop's start speed: its stain's size (NFIX), its file
// (NFI), or nothing (DXF: the speed slider's value).
originfit::SpeedSource speedSourceOf(const Drop& drop)
{
    if (!drop.measured) return originfit::SpeedSource::sharedLaunch;
    return drop.hasStainSize() ? originfit::SpeedSource::measured : originfit::SpeedSource::fromFile;
}

// The drop's back-trace start velocity as the fit takes it, along the
// drop's direction: for a measured drop its own speed (solved from the
// stain, or the file's), whatever common speed "minError" or the
// origin-velocity field gave the drop's trajectory; for a drop whose speed
// nothing measured the speed slider's value (`unmeasuredSpeed`, m/s), which
// its file's drops were given, whatever the origin-velocity controls made of
// it since.
osg::Vec3d startVelocityOf(const Drop& drop, double unmeasuredSpeed)
{
    osg::Vec3d velocity(drop.velocity);
    const double length = velocity.length();
    if (!(length > 0.0)) return velocity;
    return velocity * ((drop.measured ? drop.impactSpeed : unmeasuredSpeed) / length);
}

originfit::StainNoiseInput noiseInputOf(const Drop& drop)
{
    originfit::StainNoiseInput stain;
    stain.direction = osg::Vec3d(drop.velocity);
    stain.direction.normalize();
    stain.hasAngles = drop.measured;
    stain.impactAngle = drop.impactAngle;
    stain.directionAngle = drop.directionAngle;
    stain.speed = speedSourceOf(drop);
    stain.hasStainSize = stain.speed == originfit::SpeedSource::measured;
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
    const double unmeasuredSpeed = dataset.velocitySliderCarriesKappa ? 0.0 : dataset.velocitySlider->getValue();
    for (const Drop* drop : dataset.drops) {
        originfit::FitDrop fitDrop;
        originfit::FlightStart& flight = fitDrop.flight;
        flight.position = osg::Vec3d(drop->position);
        flight.velocity = startVelocityOf(*drop, unmeasuredSpeed);
        flight.diameter = drop->diameter;
        flight.density = drop->density;
        flight.surfaceTension = drop->surfaceTension;
        flight.lengthLimit = drop->lengthLimit;
        flight.floorHeight = dataset.floorHeight;
        flight.airResistance = airResistance;
        // A changed start speed may shorten the steps of a flight; it is cut at twice the longest kept.
        flight.maxPoints = static_cast<int>(2 * kMaxFitTrajectoryPoints);
        fitDrop.speed = speedSourceOf(*drop);
        fitDrop.usable = drop->points && drop->points->size() >= 2 && drop->points->size() <= kMaxFitTrajectoryPoints;
        fitDrop.startCovariance = originfit::startValueCovariance(noiseInputOf(*drop), noise);
        drops.push_back(fitDrop);
    }
    return drops;
}
