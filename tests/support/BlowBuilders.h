// Walls struck by several blows, as the mixture of origins is tested and
// timed on: one pattern of stains from each source, overlapping on one wall.
#pragma once

#include "sim/SeveralBlows.h"

namespace testsupport {

// `count` blows on the wall x = 0 (the one-wall room), their sources
// `spacing` m apart along it from (1.0, -0.4, 1.2), each 0.1 m farther from
// the wall and 0.1 m higher than the one before; `stains` drops each,
// launched at 4 to 9 m/s, measured with 2° / 5 % noise; blow k drawn with the
// seed `seed + k`.
stainsim::BlowStains blowsOnOneWall(int count, double spacing, int stains, unsigned seed);

} // namespace testsupport
