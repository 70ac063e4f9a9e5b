#include "tests/support/FlightLanePaths.h"

#include <cassert>

namespace testsupport {

std::vector<originfit::FlightLanes> availableFlightLanes()
{
    std::vector<originfit::FlightLanes> paths;
    for (originfit::FlightLanes lanes :
         {originfit::FlightLanes::Scalar, originfit::FlightLanes::Sse2, originfit::FlightLanes::Avx2})
        if (originfit::flightLanesAvailable(lanes)) paths.push_back(lanes);
    return paths;
}

FlightLanesScope::FlightLanesScope(originfit::FlightLanes lanes) : before_(originfit::flightLanes())
{
    const bool selected = originfit::selectFlightLanes(lanes);
    assert(selected && "a path this processor runs");
    (void)selected;
}

FlightLanesScope::~FlightLanesScope() { originfit::selectFlightLanes(before_); }

} // namespace testsupport
