// Measured stains as the stain records that the stain file writers take
// (sim/StainFileWriter.h): the position in the room, the file
// angles α, β, θ of the back-flight direction, the width and the volume value.
#pragma once

#include "tools/stainimport/StainTable.h"
#include "sim/PatternSimulator.h"
#include "sim/SurfaceFrame.h"

#include <vector>

namespace stainimport {

// The record of one measured stain on `frame` (a wall or a floor), the
// surface index kept. The back-flight direction is the one of the measured
// impact angle and direction of travel (backFlightOnSurface); a wall stain
// gets the wall angles of that direction with θ turning the frame onto the
// wall's normal, a floor stain the angles of a "flat" stain. `impactSpeed`
// (m/s) is what an NFI file records; the volume value is the drop volume in
// microlitres times the plug-in's start kappa 0.15, so that the plug-in gives
// the drop that volume.
stainsim::Stain stainRecordOf(const MeasuredStain& measured, const stainsim::SurfaceFrame& frame, double impactSpeed);

// The records of all stains, each on its surface's frame. Walls first, then
// floors, each in table order: the order in which an NFIX file holds them.
std::vector<stainsim::Stain> stainRecordsOf(const std::vector<MeasuredStain>& stains,
                                            const std::vector<stainsim::SurfaceFrame>& frames, double impactSpeed);

} // namespace stainimport
