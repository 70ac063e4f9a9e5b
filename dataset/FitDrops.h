// A dataset's drops as the origin fit takes them: plain start values, the
// drops' own flight physics and the noise of their stains' measurements.
#pragma once

#include "origin/fit/OriginFit.h"

#include <vector>

class Gorix;

// One FitDrop per drop of `dataset`, in list order: the drop's stain, start
// velocity, drop and fluid, length limit, the dataset's floor and
// `airResistance`. A measured drop starts at its own speed (solved from its
// stain's size, or its file's), whatever common speed "minError" or the
// origin-velocity field gave its trajectory; a drop whose speed nothing
// measured (DXF) starts at its velocity and is tied to the fit's common
// launch speed. Usable when its trajectory has from two to 2000 points (more
// come only from a start far above the break-up speed). Reads the drops,
// changes nothing.
std::vector<originfit::FitDrop> fitDropsOf(const Gorix& dataset, const originfit::FitNoise& noise,
                                           bool airResistance);
