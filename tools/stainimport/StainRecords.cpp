/*
 * Turns measured stains into the records the file writers take, converting units and recomputing
 * angles on the way. stainRecordOf rebuilds the back-flight direction from alpha and gamma, and
 * the file angles and the impact velocity both follow from it; stainRecordsOf does this per stain
 * and then puts walls before floors.
 */
#include "tools/stainimport/StainRecords.h"

#include "drop/ImpactSpeedSolver.h"
#include "sim/StainAngles.h"

#include <osg/Math>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace stainimport {
namespace {

constexpr double kCubicMetresPerMicrolitre = 1e-9;

double degrees(double radians) { return radians * 180.0 / osg::PI; }

// Diameter (m) of a sphere of `volume` microlitres; 0 for none.
double sphereDiameter(double volumeMicrolitres)
{
    // From V = π d³ / 6: 4 microlitres are 4e-9 m³, which gives about 0.00197 m.
    return std::cbrt(6.0 * volumeMicrolitres * kCubicMetresPerMicrolitre / osg::PI);
}

} // namespace

stainsim::Stain stainRecordOf(const MeasuredStain& measured, const stainsim::SurfaceFrame& frame, double impactSpeed)
{
    assert((stainsim::isWallFrame(frame) || stainsim::isFloorFrame(frame)) && "a wall or a floor");
    const osg::Vec3d back = stainsim::backFlightOnSurface(frame, measured.alphaDegrees, measured.gammaDegrees);
    stainsim::Stain stain;
    stain.position = stainsim::pointOnSurface(frame, measured.x, measured.y);
    stain.surface = measured.surface;
    stain.onFloor = stainsim::isFloorFrame(frame);
    const stainsim::StainAngles angles =
        stain.onFloor ? stainsim::floorAngles(back) : stainsim::wallAngles(back, stainsim::surfaceNormal(frame));
    stain.alphaDegrees = degrees(angles.alpha);
    stain.betaDegrees = degrees(angles.beta);
    stain.thetaDegrees = degrees(angles.theta) + 0.0; // + 0 turns a turn of -0 into 0
    stain.widthMillimetres = measured.width * 1000.0;
    stain.volumeValue = measured.volumeMicrolitres * static_cast<double>(impact::kFixedKappa);
    stain.diameter = sphereDiameter(measured.volumeMicrolitres);
    stain.impactSpeed = impactSpeed;
    // `back` points to where the drop came from, so the flight is its opposite.
    stain.impactVelocity = -back * impactSpeed;
    return stain;
}

std::vector<stainsim::Stain> stainRecordsOf(const std::vector<MeasuredStain>& stains,
                                            const std::vector<stainsim::SurfaceFrame>& frames, double impactSpeed)
{
    std::vector<stainsim::Stain> records;
    records.reserve(stains.size());
    for (const MeasuredStain& measured : stains) {
        // Assertions vanish in builds with NDEBUG, so callers must pass valid indices.
        assert(measured.surface >= 0 && measured.surface < static_cast<int>(frames.size()) && "a known surface");
        records.push_back(stainRecordOf(measured, frames[static_cast<size_t>(measured.surface)], impactSpeed));
    }
    // The stable form keeps table order within each group. Afterwards records[k] need not belong
    // to stains[k].
    std::stable_partition(records.begin(), records.end(), [](const stainsim::Stain& s) { return !s.onFloor; });
    return records;
}

} // namespace stainimport
