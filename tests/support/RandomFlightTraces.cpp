/*
 * Draws the fields of each back-trace in turn from one seeded generator, so an added, dropped or
 * moved draw changes the traces that follow. The traces returned hold pointers into the caller's
 * windows, which must outlive them.
 */
#include "tests/support/RandomFlightTraces.h"

#include <cmath>
#include <limits>
#include <random>

namespace testsupport {

std::vector<originfit::FlightTrace> randomFlightTraces(std::uint32_t seed, size_t count,
                                                       std::vector<originfit::LengthLimitWindow>& windows)
{
    std::mt19937 random(seed);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    // Sized before the loop takes addresses into it; resizing it later would leave the traces with
    // dangling pointers.
    windows.assign(count, originfit::LengthLimitWindow());
    std::vector<originfit::FlightTrace> traces(count);
    for (size_t i = 0; i < count; ++i) {
        originfit::FlightTrace& trace = traces[i];
        originfit::FlightStart& start = trace.start;
        start.position = osg::Vec3d(uniform(-2.0, 2.0), uniform(-2.0, 2.0), uniform(0.0, 2.0));
        // A direction uniform on the sphere (rad).
        const double z = uniform(-1.0, 1.0);
        const double azimuth = uniform(0.0, 2.0 * M_PI);
        // Equal steps of z cut equal areas from a sphere, so a uniform z favours no direction; z =
        // 0.6 leaves 0.8 across.
        const double across = std::sqrt(1.0 - z * z);
        const double speed = uniform(0.5, 30.0); // m/s
        start.velocity = osg::Vec3d(across * std::cos(azimuth), across * std::sin(azimuth), z) * speed;
        start.diameter = uniform(0.2e-3, 6e-3);
        start.density = 1055.0;
        start.surfaceTension = chance(0.1) ? uniform(0.001, 0.01) : 0.06; // low: the break-up cap binds
        start.lengthLimit = uniform(0.05, 3.0);
        start.floorHeight = chance(0.5) ? 0.0 : -1.0;
        start.airResistance = chance(0.8);
        if (chance(0.05)) start.maxPoints = 1 + static_cast<int>(uniform(0.0, 40.0));
        // Dividing by the speed puts the aim 0 to 2 m along the start direction, however fast the
        // drop.
        const osg::Vec3d along = start.position + start.velocity * (uniform(0.0, 2.0) / speed);
        const double scatter = chance(0.5) ? 0.05 : 1.5; // m: near the flight, or far from it
        trace.target = along + osg::Vec3d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)) * scatter;
        if (chance(0.3)) trace.maxPathLength = uniform(0.0, 1.5);
        // Traces 1 and 2 can share window 1, and 4 and 5 window 4.
        if (chance(0.6)) trace.limits = &windows[(i % 3 == 2) ? i - 1 : i];
    }
    return traces;
}

} // namespace testsupport
