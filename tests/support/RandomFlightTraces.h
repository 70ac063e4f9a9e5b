// Back-traces of the origin fit with random starts, for the tests and the
// benchmark of the batched traces: stains near the floor, speeds 0.5-30 m/s
// in directions all round, drop sizes 0.2-6 mm with and without air drag,
// length limits 0.05-3 m, targets near and far, some with a cut-off, some
// that keep their length-limit window.
#pragma once

#include "drop/FitFlightLanes.h"

#include <cstdint>
#include <vector>

namespace testsupport {

// `count` traces from `seed` (the same ones for the same seed). Each trace
// that keeps limits points into `windows`, which is resized to `count`
// fresh windows (a trace's own, or every third one shares the window of the
// one before it, as the traces of one drop do).
std::vector<originfit::FlightTrace> randomFlightTraces(std::uint32_t seed, size_t count,
                                                       std::vector<originfit::LengthLimitWindow>& windows);

} // namespace testsupport
