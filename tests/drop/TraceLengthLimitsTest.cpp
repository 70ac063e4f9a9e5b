// The length limits a fit's trace says keep its result: every one of them
// gives the result bit for bit.
#include "drop/FitFlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Compares the stored bytes, not the values: 0.0 and -0.0 count as different although == calls
// them equal, and a NaN matches a NaN of the same bits, which == would refuse.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameBits(const osg::Vec3d& a, const osg::Vec3d& b)
{
    return sameBits(a.x(), b.x()) && sameBits(a.y(), b.y()) && sameBits(a.z(), b.z());
}

// Takes in the two flags as well as the numbers, so two traces that end at the same point but
// differ in cutShort or valid do not match.
bool sameNearest(const originfit::ClosestOnFlight& a, const originfit::ClosestOnFlight& b)
{
    return sameBits(a.point, b.point) && sameBits(a.tangent, b.tangent) && sameBits(a.pathLength, b.pathLength) &&
           sameBits(a.distance, b.distance) && a.cutShort == b.cutShort && a.valid == b.valid;
}

// Start, velocity and limit vary from case to case; the drop itself is fixed here, so differences
// between the cases come from the flight's geometry alone.
originfit::FlightStart flightFrom(const osg::Vec3d& position, const osg::Vec3d& velocity, double lengthLimit)
{
    originfit::FlightStart start;
    start.position = position;
    start.velocity = velocity;
    start.diameter = 0.002;
    start.density = 1060.0;
    start.surfaceTension = 0.055;
    start.lengthLimit = lengthLimit;
    return start;
}

struct TraceCase {
    const char* name;
    originfit::FlightStart start;
    osg::Vec3d target;
    // Infinity in the cases that trace without a cut-off.
    double cutOff; // m
};

// Flights of a fast and a slow drop from a wall, to targets beside their
// middle, near their end and past it, whole and cut off.
std::vector<TraceCase> traceCases()
{
    const originfit::FlightStart fast = flightFrom({0.0, 0.2, 1.0}, {8.0, 0.5, 2.0}, 2.0);
    const originfit::FlightStart slow = flightFrom({0.0, -0.3, 0.8}, {3.0, 0.0, 1.5}, 1.5);
    const double whole = std::numeric_limits<double>::infinity();
    return {
        {"fast, target beside the middle", fast, {0.8, 0.25, 1.3}, whole},
        {"fast, target near the end", fast, {1.6, 0.3, 1.2}, whole},
        {"fast, target beyond the limit", fast, {3.0, 0.4, 1.0}, whole},
        {"fast, cut off before the nearest point", fast, {1.2, 0.25, 1.25}, 0.6},
        {"fast, cut off past the nearest point", fast, {0.6, 0.25, 1.2}, 1.0},
        {"slow, target beside the middle", slow, {0.5, -0.25, 1.0}, whole},
        {"slow, target below the flight", slow, {0.9, -0.3, 0.2}, whole},
        {"no length", flightFrom({0.0, 0.0, 1.0}, {5.0, 0.0, 0.0}, 0.0), {1.0, 0.0, 1.0}, whole},
    };
}

// Each case is traced once with its own limit to get a reference result and a window of limits.
// The flight is then traced again at limits sampled from that window, and each result must equal
// the reference in every bit.
TEST(TraceLengthLimits, EveryLimitTheTraceAllowsGivesItsResultBitForBit)
{
    for (const TraceCase& c : traceCases()) {
        SCOPED_TRACE(c.name);
        originfit::LengthLimitWindow window;
        const originfit::ClosestOnFlight traced = originfit::closestPointOnFlight(c.start, c.target, c.cutOff, &window);
        // Going on for the headroom changes where the trace stops, not what it finds.
        EXPECT_TRUE(sameNearest(traced, originfit::closestPointOnFlight(c.start, c.target, c.cutOff)));
        const double own = c.start.lengthLimit;
        // A window that refused the very limit it was made with would make the samples below
        // meaningless, so the case stops here.
        ASSERT_TRUE(window.holds(own, own));
        std::vector<double> limits;
        if (window.above < window.below) {
            // Both ends are clamped to keep the samples finite and not negative, whatever the
            // window's own ends are. With low = 0.5 and high = 3.0 the loop gives 0.625, 0.75 and
            // so on up to 2.875.
            const double low = std::max(window.above, 0.0);
            const double high = std::min(window.below, own + 1.0);
            for (int k = 1; k < 20; ++k) limits.push_back(low + (high - low) * k / 20.0);
            // The last double before each end, where a bound that is off by a single rounding
            // would show.
            limits.push_back(std::nextafter(high, low));
            limits.push_back(std::nextafter(low, high));
        }
        for (double limit : limits) {
            // Only limits the window vouches for must keep the result; a sample it refuses proves
            // nothing either way.
            if (!window.holds(limit, own)) continue;
            originfit::FlightStart changed = c.start;
            changed.lengthLimit = limit;
            // Asking for a window makes this trace go on for the headroom too, as the reference
            // trace did.
            originfit::LengthLimitWindow unused;
            EXPECT_TRUE(sameNearest(traced, originfit::closestPointOnFlight(changed, c.target, c.cutOff, &unused)))
                << "length limit " << limit << " in (" << window.above << ", " << window.below << ")";
        }
    }
}

// Checks that the window is neither too narrow above nor too generous below, which the sampling
// test alone would not notice: a window holding just its own limit would pass there.
TEST(TraceLengthLimits, AllowsTheHeadroomBeyondAPathThatStoppedShortAndNothingBelowItsNearestPoint)
{
    const originfit::FlightStart start = flightFrom({0.0, 0.2, 1.0}, {8.0, 0.5, 2.0}, 2.0);
    const osg::Vec3d target(0.8, 0.25, 1.3);
    originfit::LengthLimitWindow window;
    const originfit::ClosestOnFlight traced = originfit::closestPointOnFlight(start, target,
                                                                              std::numeric_limits<double>::infinity(), &window);
    EXPECT_GE(window.below, start.lengthLimit + originfit::kLengthLimitHeadroom);
    EXPECT_NEAR(window.above, traced.pathLength, 0.02) << "the step at the nearest point bounds the shorter limits";
    // A limit before the nearest point finds another point.
    originfit::FlightStart shorter = start;
    // The window's lower end lies within 0.02 m of the nearest point's path length, so half that
    // length falls well outside it.
    shorter.lengthLimit = 0.5 * traced.pathLength;
    EXPECT_FALSE(window.holds(shorter.lengthLimit, start.lengthLimit));
    EXPECT_FALSE(sameNearest(traced, originfit::closestPointOnFlight(shorter, target)));

    // A trace that ran to its limit allows no longer one.
    const osg::Vec3d beyond(3.0, 0.4, 1.0);
    // From x = 0 a path of 2 m cannot get past x = 2, so a target at x = 3 stays at least 1 m
    // away. The trace uses up its limit, and even a micrometre more has to be refused.
    originfit::LengthLimitWindow reached;
    originfit::closestPointOnFlight(start, beyond, std::numeric_limits<double>::infinity(), &reached);
    EXPECT_FALSE(reached.holds(start.lengthLimit + 1e-6, start.lengthLimit));
}

} // namespace
