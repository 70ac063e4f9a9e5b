// The paths of the fit's batched back-traces in tests and benchmarks: every
// path this processor runs, and a scope that traces on one of them.
#pragma once

#include "drop/FitFlightLanes.h"

#include <vector>

namespace testsupport {

// Scalar, SSE2, and AVX2 when the processor has it.
std::vector<originfit::FlightLanes> availableFlightLanes();

// Makes the batches take `lanes` for the scope's lifetime, then the path
// taken before.
class FlightLanesScope {
public:
    explicit FlightLanesScope(originfit::FlightLanes lanes);
    ~FlightLanesScope();
    FlightLanesScope(const FlightLanesScope&) = delete;
    FlightLanesScope& operator=(const FlightLanesScope&) = delete;

private:
    originfit::FlightLanes before_;
};

} // namespace testsupport
