#include "tests/support/FlightLanePaths.h"

#include "tests/support/CellPaths.h"

#include <cassert>

namespace testsupport {

// The fit's traces and the cells are built for the same instruction sets.
std::vector<originfit::FlightLanes> availableFlightLanes() { return availableCellPaths(); }

FlightLanesScope::FlightLanesScope(originfit::FlightLanes lanes) : before_(originfit::flightLanes())
{
    const bool selected = originfit::selectFlightLanes(lanes);
    assert(selected && "a path this processor runs");
    (void)selected;
}

FlightLanesScope::~FlightLanesScope() { originfit::selectFlightLanes(before_); }

} // namespace testsupport
