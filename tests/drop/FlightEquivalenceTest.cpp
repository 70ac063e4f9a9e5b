// The back-trace holds to the flight written out step by step
// (tests/support/PlainFlight.h) bit for bit: every point, colour, velocity
// and running path sum, with and without drag, below, across and above the
// break-up speed.
#include "drop/Flight.h"
#include "drop/ImpactSpeedSolver.h"
#include "tests/support/PlainFlight.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

template <class T>
bool sameBits(const std::vector<T>& a, const T* b, size_t count)
{
    // The sizes are compared first so that memcmp stays within both buffers, and a count of 0
    // skips it because the callers pass a null pointer for an empty array.
    return a.size() == count && (count == 0 || std::memcmp(a.data(), b, count * sizeof(T)) == 0);
}

struct FlightCase {
    const char* name;
    osg::Vec3f velocity;  // m/s
    float lengthLimit;    // m
    bool airResistance;
    bool recordVelocities;
    bool ignoreUpward;
    double diameter;      // m; 0: the solver's fixed drop
    float floorHeight;    // m
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const FlightCase& c, std::ostream* out) { *out << c.name; }

flight::TraceStart startOf(const FlightCase& c)
{
    flight::TraceStart start;
    // The start is 1.5 m up, so a floor at 1.2 m lies 0.3 m below it and one at -50 m is far out
    // of reach.
    start.position.set(0.0f, 0.3f, 1.5f);
    start.velocity = c.velocity;
    start.lengthLimit = c.lengthLimit;
    start.floorHeight = c.floorHeight;
    start.airResistance = c.airResistance;
    start.ignoreUpward = c.ignoreUpward;
    // 0 in the table selects the fixed drop; a positive diameter, such as 0.0002, is used as it
    // is.
    start.diameter = c.diameter > 0.0 ? c.diameter : impact::fixedDropDiameter();
    start.density = 1060.0;
    start.surfaceTension = 0.06;
    start.lineColor.set(0.2f, 0.4f, 0.6f, 1.0f);
    start.recordVelocities = c.recordVelocities;
    return start;
}

class FlightEquivalence : public ::testing::TestWithParam<FlightCase> {};

TEST_P(FlightEquivalence, TracesTheSameBitsAsTheFlightWrittenOut)
{
    const flight::TraceStart start = startOf(GetParam());
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec3Array> velocities = new osg::Vec3Array;
    std::vector<float> pathSums;
    const bool traced = flight::traceBack(start, *points, *colors, *velocities, pathSums);
    const testsupport::plain::Flight plain = testsupport::plain::traceBack(start);

    // A trace that returns false must match a plain flight without points. The test stops here if
    // the two disagree, as the comparisons below would add nothing.
    ASSERT_EQ(traced, !plain.points.empty());
    // front() is undefined on an empty array, hence the null pointer in that case.
    EXPECT_TRUE(sameBits(plain.points, points->empty() ? nullptr : &points->front(), points->size()))
        << points->size() << " points against " << plain.points.size();
    EXPECT_TRUE(sameBits(plain.colors, colors->empty() ? nullptr : &colors->front(), colors->size()));
    EXPECT_TRUE(sameBits(plain.velocities, velocities->empty() ? nullptr : &velocities->front(), velocities->size()));
    EXPECT_TRUE(sameBits(plain.pathSums, pathSums.data(), pathSums.size()));
}

// The fixed drop breaks up at about 22 m/s; drag adds speed going back in
// time, so a start just below it crosses it on the way.
const FlightCase kFlights[] = {
    {"SlowWithDrag", {-3.0f, 0.5f, -2.0f}, 2.0f, true, true, true, 0.0, 0.0f},
    {"SlowWithoutDrag", {-3.0f, 0.5f, -2.0f}, 5.0f, false, true, true, 0.0, 0.0f},
    {"AboveBreakUpWithDrag", {-25.0f, 3.0f, -9.0f}, 3.0f, true, true, true, 0.0, 0.0f},
    {"AboveBreakUpWithoutDrag", {-25.0f, 3.0f, -9.0f}, 3.0f, false, true, true, 0.0, 0.0f},
    {"AcrossBreakUpWithDrag", {-20.0f, 2.0f, -4.0f}, 20.0f, true, true, true, 0.0, -50.0f},
    {"SmallDropStrongDrag", {-6.0f, 1.0f, -3.0f}, 4.0f, true, true, true, 0.0002, 0.0f},
    {"EndsBelowTheFloor", {-1.0f, 0.0f, -4.0f}, 50.0f, true, true, true, 0.0, 1.2f},
    {"UpwardNotIgnored", {-2.0f, 0.0f, 3.0f}, 2.0f, true, true, false, 0.0, 0.0f},
    {"UpwardIgnored", {-2.0f, 0.0f, 3.0f}, 2.0f, true, true, true, 0.0, 0.0f},
    {"VelocitiesNotRecorded", {-4.0f, -1.0f, -1.0f}, 2.0f, true, false, true, 0.0, 0.0f},
    {"AtRest", {0.0f, 0.0f, 0.0f}, 2.0f, true, true, true, 0.0, 0.0f},
};
// The speeds put the cases on either side of break-up: (-20, 2, -4) is about 20.5 m/s, just below
// 22, and gets a 20 m path to cross it, while (-25, 3, -9) starts at about 26.7 m/s.
INSTANTIATE_TEST_SUITE_P(Starts, FlightEquivalence, ::testing::ValuesIn(kFlights),
                         [](const ::testing::TestParamInfo<FlightCase>& info) { return std::string(info.param.name); });

} // namespace
