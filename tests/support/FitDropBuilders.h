// The origin fit's drops made straight from simulated stains, as the plug-in
// makes them from a loaded file of the same stains, without loading one: for
// fits of patterns too large to load with their pair-intersection estimate.
#pragma once

#include "origin/fit/OriginFit.h"
#include "sim/PatternSimulator.h"

#include <vector>

namespace testsupport {

// How the stains were recorded, and so what measured their drops' speeds.
enum class StainRecord {
    speeds,   // NFI: each stain's impact speed, the drop flown as the fixed drop
    leadLines // DXF: direction only, every drop at the speed slider's value
};

// One usable FitDrop per stain, in order: at the stain, back along its
// recorded direction, at its recorded speed (NFI) or `sliderSpeed` (m/s,
// DXF), with the fixed drop, the readers' floor (0 for NFI, -2 m for DXF),
// air resistance, `lengthLimit` (m) and the noise's start covariance.
std::vector<originfit::FitDrop> fitDropsOfStains(const std::vector<stainsim::Stain>& stains, StainRecord record,
                                                 const originfit::FitNoise& noise, double sliderSpeed = 6.0,
                                                 double lengthLimit = 5.0);

} // namespace testsupport
