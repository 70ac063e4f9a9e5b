// The fit's back-traces in vector lanes: every field of every result, and
// every narrowed length-limit window, the same bit for bit as the scalar
// trace's, on every path, for every case a trace can end in and for batches
// whose lanes take new flights at every point of their steps.
#include "drop/FitFlightLanes.h"

#include "tests/support/FlightLanePaths.h"
#include "tests/support/RandomFlightTraces.h"
#include "tests/support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using originfit::ClosestOnFlight;
using originfit::FlightLanes;
using originfit::FlightStart;
using originfit::FlightTrace;
using originfit::LengthLimitWindow;
using testsupport::sameBits;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fields of two results that differ in their bits, named; empty when none does.
std::string differingFields(const ClosestOnFlight& a, const ClosestOnFlight& b)
{
    std::string fields;
    if (!sameBits(a.point, b.point)) fields += " point";
    if (!sameBits(a.tangent, b.tangent)) fields += " tangent";
    if (!sameBits(a.pathLength, b.pathLength)) fields += " pathLength";
    if (!sameBits(a.distance, b.distance)) fields += " distance";
    if (a.cutShort != b.cutShort) fields += " cutShort";
    if (a.valid != b.valid) fields += " valid";
    return fields;
}

// The traces again, their windows pointing into `windows` (which holds as
// many as `from`, fresh) where the traces' point into `from`.
std::vector<FlightTrace> withWindows(const std::vector<FlightTrace>& traces, const std::vector<LengthLimitWindow>& from,
                                     std::vector<LengthLimitWindow>& windows)
{
    windows.assign(from.size(), LengthLimitWindow());
    std::vector<FlightTrace> copy = traces;
    for (FlightTrace& trace : copy)
        if (trace.limits) trace.limits = windows.data() + (trace.limits - from.data());
    return copy;
}

// Traces `traces` one at a time with closestPointOnFlight and in batches of
// the sizes `batchSizes` cycles through on `lanes`, and checks every result
// and window for the same bits.
void expectSameAsScalar(FlightLanes lanes, const std::vector<FlightTrace>& traces,
                        const std::vector<LengthLimitWindow>& windows, const std::vector<size_t>& batchSizes)
{
    std::vector<LengthLimitWindow> scalarWindows;
    std::vector<FlightTrace> scalar = withWindows(traces, windows, scalarWindows);
    for (FlightTrace& trace : scalar)
        trace.result = originfit::closestPointOnFlight(trace.start, trace.target, trace.maxPathLength, trace.limits);
    std::vector<LengthLimitWindow> batchWindows;
    std::vector<FlightTrace> batched = withWindows(traces, windows, batchWindows);
    for (size_t first = 0, b = 0; first < batched.size(); ++b) {
        const size_t size = std::min(batchSizes[b % batchSizes.size()], batched.size() - first);
        originfit::closestPointsOnFlights(lanes, batched.data() + first, size);
        first += size;
    }
    int reported = 0;
    for (size_t i = 0; i < traces.size() && reported < 10; ++i) {
        const std::string fields = differingFields(scalar[i].result, batched[i].result);
        if (fields.empty()) continue;
        ADD_FAILURE() << "trace " << i << " on " << originfit::flightLanesName(lanes) << " differs in" << fields;
        ++reported;
    }
    for (size_t i = 0; i < windows.size() && reported < 10; ++i) {
        if (sameBits(scalarWindows[i].above, batchWindows[i].above) &&
            sameBits(scalarWindows[i].below, batchWindows[i].below))
            continue;
        ADD_FAILURE() << "window " << i << " on " << originfit::flightLanesName(lanes) << " differs: "
                      << batchWindows[i].above << ".." << batchWindows[i].below << " for "
                      << scalarWindows[i].above << ".." << scalarWindows[i].below;
        ++reported;
    }
}

// A drop of 2 mm blood leaving at (0, 0, 1) m at 4 m/s up and along x,
// 1.5 m long, towards a target 0.3 m above its path.
FlightTrace plainTrace()
{
    FlightTrace trace;
    trace.start.position = osg::Vec3d(0.0, 0.0, 1.0);
    trace.start.velocity = osg::Vec3d(3.0, 0.5, 2.0);
    trace.start.diameter = 2e-3;
    trace.start.density = 1055.0;
    trace.start.surfaceTension = 0.06;
    trace.start.lengthLimit = 1.5;
    trace.target = osg::Vec3d(0.6, 0.1, 1.6);
    return trace;
}

struct TraceCase {
    const char* name;
    void (*change)(FlightTrace&);
};

const TraceCase kTraceCases[] = {
    {"plain", [](FlightTrace&) {}},
    {"zeroSpeed", [](FlightTrace& t) { t.start.velocity = osg::Vec3d(); }},
    {"nanSpeed", [](FlightTrace& t) { t.start.velocity.y() = kNaN; }},
    {"infiniteSpeed", [](FlightTrace& t) { t.start.velocity.x() = kInfinity; }},
    {"zeroLengthLimit", [](FlightTrace& t) { t.start.lengthLimit = 0.0; }},
    {"negativeLengthLimit", [](FlightTrace& t) { t.start.lengthLimit = -0.5; }},
    {"nanLengthLimit", [](FlightTrace& t) { t.start.lengthLimit = kNaN; }},
    {"stainBelowTheFloor", [](FlightTrace& t) { t.start.floorHeight = 1.2; }},
    {"floorReached", [](FlightTrace& t) { t.start.velocity = osg::Vec3d(3.0, 0.0, -1.0); t.start.lengthLimit = 5.0; t.target = osg::Vec3d(2.0, 0.0, 0.0); }},
    {"noAirResistance", [](FlightTrace& t) { t.start.airResistance = false; }},
    {"zeroDiameter", [](FlightTrace& t) { t.start.diameter = 0.0; }},
    {"zeroDiameterNoDrag", [](FlightTrace& t) { t.start.diameter = 0.0; t.start.airResistance = false; }},
    {"zeroDensityInfiniteDrag", [](FlightTrace& t) { t.start.density = 0.0; }},
    {"zeroDensityNoBreakUp", [](FlightTrace& t) { t.start.density = 0.0; t.start.surfaceTension = kInfinity; }},
    {"breakUpCap", [](FlightTrace& t) { t.start.surfaceTension = 0.002; t.start.velocity *= 3.0; }},
    {"onePoint", [](FlightTrace& t) { t.start.maxPoints = 1; }},
    {"twoPoints", [](FlightTrace& t) { t.start.maxPoints = 2; }},
    {"sevenPoints", [](FlightTrace& t) { t.start.maxPoints = 7; }},
    {"zeroPoints", [](FlightTrace& t) { t.start.maxPoints = 0; }},
    {"cutOffBeforeTheNearestPoint", [](FlightTrace& t) { t.maxPathLength = 0.2; }},
    {"cutOffAtZero", [](FlightTrace& t) { t.maxPathLength = 0.0; }},
    {"cutOffBeyondTheLimit", [](FlightTrace& t) { t.maxPathLength = 4.0; }},
    {"earlyStopTargetAtTheStain", [](FlightTrace& t) { t.target = t.start.position + osg::Vec3d(0.0, 0.01, 0.0); t.start.lengthLimit = 3.0; }},
    {"earlyStopTargetBehindTheStain", [](FlightTrace& t) { t.target = osg::Vec3d(-1.0, 0.0, 1.0); }},
    {"targetFarAway", [](FlightTrace& t) { t.target = osg::Vec3d(40.0, -30.0, 20.0); }},
    {"targetOnThePath", [](FlightTrace& t) { t.target = osg::Vec3d(0.03, 0.005, 1.02); }},
    {"nanTarget", [](FlightTrace& t) { t.target.z() = kNaN; }},
    {"shortLimit", [](FlightTrace& t) { t.start.lengthLimit = 0.015; }},
    {"straightDown", [](FlightTrace& t) { t.start.velocity = osg::Vec3d(0.0, 0.0, -2.0); }},
    {"straightUp", [](FlightTrace& t) { t.start.velocity = osg::Vec3d(0.0, 0.0, 2.0); t.target = osg::Vec3d(0.0, 0.0, 1.5); }},
};

// Every case alone, each with and without its window, then all of them in
// one batch (so that each case also fills a lane another has just left).
std::vector<FlightTrace> caseTraces(std::vector<LengthLimitWindow>& windows)
{
    std::vector<FlightTrace> traces;
    for (const TraceCase& c : kTraceCases) {
        FlightTrace trace = plainTrace();
        c.change(trace);
        traces.push_back(trace);
        traces.push_back(trace);
    }
    windows.assign(traces.size(), LengthLimitWindow());
    for (size_t i = 1; i < traces.size(); i += 2) traces[i].limits = &windows[i];
    return traces;
}

class FitFlightLanesTest : public ::testing::TestWithParam<FlightLanes> {};

TEST_P(FitFlightLanesTest, EveryCaseGivesTheScalarTracesBits)
{
    std::vector<LengthLimitWindow> windows;
    const std::vector<FlightTrace> traces = caseTraces(windows);
    for (size_t i = 0; i < traces.size(); ++i) {
        SCOPED_TRACE(kTraceCases[i / 2].name);
        expectSameAsScalar(GetParam(), {traces[i]}, windows, {1});
    }
    expectSameAsScalar(GetParam(), traces, windows, {traces.size()});
}

TEST_P(FitFlightLanesTest, RandomStartsInBatchesOfOneToThirteenGiveTheScalarTracesBits)
{
    std::vector<LengthLimitWindow> windows;
    const std::vector<FlightTrace> traces = testsupport::randomFlightTraces(20261224u, 6000, windows);
    std::vector<size_t> sizes;
    for (size_t size = 1; size <= 13; ++size) sizes.push_back(size);
    expectSameAsScalar(GetParam(), traces, windows, sizes);
    expectSameAsScalar(GetParam(), traces, windows, {traces.size()});
}

TEST_P(FitFlightLanesTest, FlightsOfMixedLengthsRefillEveryLaneAtEveryStep)
{
    // One trace of every length from 1 to 40 steps, in orders that end the
    // lanes one after another and all at once.
    std::vector<FlightTrace> traces;
    for (int steps = 1; steps <= 40; ++steps) {
        FlightTrace trace = plainTrace();
        trace.start.lengthLimit = 0.01 * steps - 0.005;
        trace.target = osg::Vec3d(5.0, 5.0, 5.0);
        traces.push_back(trace);
    }
    std::vector<FlightTrace> interleaved;
    for (int k = 0; k < 20; ++k) {
        interleaved.push_back(traces[k]);
        interleaved.push_back(traces[39 - k]);
    }
    const std::vector<LengthLimitWindow> none;
    for (const std::vector<FlightTrace>* batch : {&traces, &interleaved}) {
        for (size_t size : {size_t(3), size_t(8), size_t(13), batch->size()})
            expectSameAsScalar(GetParam(), *batch, none, {size});
    }
}

TEST_P(FitFlightLanesTest, NoTraceDoesNothing)
{
    FlightTrace untouched = plainTrace();
    originfit::closestPointsOnFlights(GetParam(), &untouched, 0);
    EXPECT_FALSE(untouched.result.valid);
}

TEST(FitFlightLanesChoice, TheSelectedPathIsTheOneTaken)
{
    for (FlightLanes lanes : testsupport::availableFlightLanes()) {
        testsupport::FlightLanesScope scope(lanes);
        EXPECT_EQ(originfit::flightLanes(), lanes);
    }
    EXPECT_TRUE(originfit::flightLanesAvailable(FlightLanes::Scalar));
    EXPECT_TRUE(originfit::flightLanesAvailable(FlightLanes::Sse2));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, FitFlightLanesTest, ::testing::ValuesIn(testsupport::availableFlightLanes()),
                         [](const ::testing::TestParamInfo<FlightLanes>& info) {
                             return std::string(originfit::flightLanesName(info.param));
                         });

} // namespace
