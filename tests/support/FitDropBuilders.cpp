/*
 * Turns each simulated stain into a drop ready for the fit. A single flag, `speeds`, settles the
 * start speed, the floor, the speed source and whether the angles count, so these cannot disagree
 * within a drop.
 */
#include "tests/support/FitDropBuilders.h"

#include "drop/ImpactSpeedSolver.h"

#include <osg/Math>

namespace testsupport {

std::vector<originfit::FitDrop> fitDropsOfStains(const std::vector<stainsim::Stain>& stains, StainRecord record,
                                                 const originfit::FitNoise& noise, double sliderSpeed,
                                                 double lengthLimit)
{
    const bool speeds = record == StainRecord::speeds;
    std::vector<originfit::FitDrop> drops;
    drops.reserve(stains.size());
    for (const stainsim::Stain& stain : stains) {
        const osg::Vec3d direction = stainsim::backFlightDirection(stain);
        originfit::FitDrop drop;
        originfit::FlightStart& flight = drop.flight;
        flight.position = stain.position;
        // With an impact speed of 5 m/s, a speeds record starts at 5, while a lead-line record
        // starts at the default 6.
        flight.velocity = direction * (speeds ? stain.impactSpeed : sliderSpeed);
        flight.diameter = impact::fixedDropDiameter();
        flight.density = impact::kFixedDensity;
        flight.surfaceTension = impact::kFixedSurfaceTension;
        flight.lengthLimit = lengthLimit;
        flight.floorHeight = speeds ? 0.0 : -2.0;
        flight.maxPoints = 4000;
        drop.speed = speeds ? originfit::SpeedSource::fromFile : originfit::SpeedSource::sharedLaunch;
        drop.usable = true;
        originfit::StainNoiseInput input;
        input.direction = direction;
        input.hasAngles = speeds;
        // The angles are filled in for both kinds of record, converted from degrees; hasAngles
        // tells them apart.
        input.impactAngle = osg::DegreesToRadians(stain.alphaDegrees);
        input.directionAngle = osg::DegreesToRadians(stain.betaDegrees);
        // Reads the drop's speed source, so that must be set before the covariance is computed.
        input.speed = drop.speed;
        drop.startCovariance = originfit::startValueCovariance(input, noise);
        drops.push_back(drop);
    }
    return drops;
}

} // namespace testsupport
