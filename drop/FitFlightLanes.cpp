// The batches of the fit's back-traces: the choice of path, and the lanes
// that take the batch's traces one after another (FitFlightLanesKernel.h
// steps them; the start and the result of each trace are the scalar ones).
#include "drop/FitFlightLanes.h"

#include "drop/FitFlightLanesKernel.h"
#include "drop/FitFlightTrace.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace originfit {
namespace {

origin::InstructionSetChoice& flightLanesChoice()
{
    static origin::InstructionSetChoice choice("GORIX_FLIGHTS");
    return choice;
}

// A trace in a lane: which one of the batch, and what its start fixed.
struct LaneTrace {
    FlightTrace* trace = nullptr;
    TraceConstants constants;
    TraceEnd end;
};

double flagValue(bool flag) { return flag ? 1.0 : 0.0; }

// Puts `value` into lane `l` of three columns.
void setLane(double* x, double* y, double* z, int l, const osg::Vec3d& value)
{
    x[l] = value.x();
    y[l] = value.y();
    z[l] = value.z();
}

// Lane `l` of three columns.
osg::Vec3d laneOf(const double* x, const double* y, const double* z, int l) { return osg::Vec3d(x[l], y[l], z[l]); }

// Puts `lane`'s trace into its lane's columns: the state its steps begin in.
void loadLane(const LaneTrace& lane, int l, lanes::LaneColumns& c)
{
    const FlightStart& start = lane.trace->start;
    const TraceConstants& k = lane.constants;
    const NearestStep& nearest = lane.end.nearest;
    setLane(c.px, c.py, c.pz, l, start.position);
    setLane(c.vx, c.vy, c.vz, l, start.velocity);
    c.speed[l] = lane.end.speed;
    c.travelled[l] = lane.end.travelled;
    // Point count 1 at the first step; the steps stop once the count reaches maxPoints.
    c.stepsLeft[l] = static_cast<double>(start.maxPoints) - 1.0;
    setLane(c.beforeX, c.beforeY, c.beforeZ, l, nearest.before);
    setLane(c.atX, c.atY, c.atZ, l, nearest.at);
    setLane(c.afterX, c.afterY, c.afterZ, l, nearest.after);
    c.hasBefore[l] = flagValue(nearest.hasBefore);
    c.hasAfter[l] = flagValue(nearest.hasAfter);
    c.awaitingAfter[l] = flagValue(nearest.awaitingAfter);
    c.pathLength[l] = nearest.pathLength;
    c.nearestSquared[l] = nearest.squared;
    c.lastSquared[l] = 0.0;
    c.nearestDistance[l] = -1.0;
    c.dt[l] = k.dt;
    c.breakUpSpeed[l] = k.breakUpSpeed;
    c.longestStep[l] = k.longestStep;
    c.dragPerSpeed[l] = k.dragPerSpeed;
    c.gravityStep[l] = k.gravityStep;
    c.stopAt[l] = k.stopAt;
    c.lengthLimit[l] = start.lengthLimit;
    c.provenLimit[l] = k.provenLimit;
    c.floorHeight[l] = start.floorHeight;
    c.airResistance[l] = flagValue(start.airResistance);
    setLane(c.targetX, c.targetY, c.targetZ, l, lane.trace->target);
    c.active[l] = 1.0;
}

// The state lane `l` ended in, and why it ended, as the scalar steps would
// have it: the length limit, the cut-off, the early stop (a point no nearer),
// then the point count and the floor of the step that would have come next.
void readEndedLane(const lanes::LaneColumns& c, int l, LaneTrace& lane)
{
    const FlightStart& start = lane.trace->start;
    const TraceConstants& k = lane.constants;
    TraceEnd& end = lane.end;
    NearestStep& nearest = end.nearest;
    nearest.before = laneOf(c.beforeX, c.beforeY, c.beforeZ, l);
    nearest.at = laneOf(c.atX, c.atY, c.atZ, l);
    nearest.after = laneOf(c.afterX, c.afterY, c.afterZ, l);
    nearest.hasBefore = c.hasBefore[l] != 0.0;
    nearest.hasAfter = c.hasAfter[l] != 0.0;
    nearest.awaitingAfter = c.awaitingAfter[l] != 0.0;
    nearest.pathLength = c.pathLength[l];
    nearest.squared = c.nearestSquared[l];
    end.speed = c.speed[l];
    end.travelled = c.travelled[l];
    const double travelled = end.travelled;
    const double squared = c.lastSquared[l];
    const bool nearer = nearest.awaitingAfter;
    end.endReached = false;
    if (!(travelled < start.lengthLimit)) {
        end.endReached = true;
        end.longestKeepingLimit = start.lengthLimit;
        return;
    }
    if (!(travelled < k.stopAt)) return;
    if (!nearer) {
        const double reach = k.provenLimit - travelled + k.longestStep + std::sqrt(nearest.squared);
        if (squared > reach * reach) {
            end.endReached = true;
            end.longestKeepingLimit = limitStillProven(k.provenLimit, std::sqrt(squared) - reach);
            return;
        }
    }
    if (c.stepsLeft[l] <= 0.0) return;
    assert(c.pz[l] < start.floorHeight && "a lane ends by the limit, the cut-off, the early stop, the count or the floor");
    end.endReached = true;
}

// Starts `trace`; true when it has steps to take (then `lane` holds it),
// false when its result is already final.
bool startLane(FlightTrace& trace, LaneTrace& lane)
{
    lane.trace = &trace;
    const FlightStart& start = trace.start;
    if (!startTrace(start, trace.target, trace.maxPathLength, trace.limits != nullptr, trace.result, lane.constants,
                    lane.end))
        return false;
    if (start.lengthLimit > 0.0) {
        // The first step's tests at the top of the loop: the point count, then the floor.
        lane.end.endReached = false;
        if (start.maxPoints > 1 && !(start.position.z() < start.floorHeight)) return true;
        lane.end.endReached = start.maxPoints > 1;
    }
    finishTrace(start, trace.target, lane.end, trace.limits, trace.result);
    return false;
}

// Takes the next trace of the batch that has steps into lane `l`; false,
// and the lane idle, when the batch has none left.
bool refillLane(FlightTrace* traces, size_t count, size_t& next, LaneTrace& lane, int l, lanes::LaneColumns& c)
{
    while (next < count) {
        if (startLane(traces[next++], lane)) {
            loadLane(lane, l, c);
            return true;
        }
    }
    c.active[l] = 0.0;
    return false;
}

// The batch on a kernel stepping `laneCount` lanes.
void traceOnLanes(lanes::StepLanes stepLanes, int laneCount, FlightTrace* traces, size_t count)
{
    assert(laneCount <= lanes::kMaxLanes && "the columns hold every lane");
    lanes::LaneColumns columns;
    std::memset(&columns, 0, sizeof columns);
    LaneTrace inLane[lanes::kMaxLanes];
    size_t next = 0;
    int busy = 0;
    for (int l = 0; l < laneCount; ++l)
        if (refillLane(traces, count, next, inLane[l], l, columns)) ++busy;
    while (busy > 0) {
        unsigned ended = stepLanes(columns);
        assert(ended != 0 && "a busy lane ends");
        for (int l = 0; ended != 0; ++l, ended >>= 1) {
            if (!(ended & 1u)) continue;
            LaneTrace& lane = inLane[l];
            readEndedLane(columns, l, lane);
            finishTrace(lane.trace->start, lane.trace->target, lane.end, lane.trace->limits, lane.trace->result);
            if (!refillLane(traces, count, next, lane, l, columns)) --busy;
        }
    }
}

} // namespace

FlightLanes flightLanes() { return flightLanesChoice().current(); }

bool selectFlightLanes(FlightLanes lanes) { return flightLanesChoice().select(lanes); }

bool flightLanesRan(FlightLanes lanes) { return flightLanesChoice().ran(lanes); }

void forgetFlightLanesRun() { flightLanesChoice().forgetRuns(); }

void closestPointsOnFlights(FlightLanes lanes, FlightTrace* traces, size_t count)
{
    assert(flightLanesAvailable(lanes) && "a path this processor runs");
    switch (lanes) {
    case FlightLanes::Scalar:
        flightLanesChoice().noteRan(FlightLanes::Scalar);
        for (size_t i = 0; i < count; ++i)
            traces[i].result =
                closestPointOnFlight(traces[i].start, traces[i].target, traces[i].maxPathLength, traces[i].limits);
        return;
    case FlightLanes::Sse2:
        flightLanesChoice().noteRan(FlightLanes::Sse2);
        traceOnLanes(lanes::stepLanesSse2, lanes::kSse2Lanes, traces, count);
        return;
    case FlightLanes::Avx2:
        flightLanesChoice().noteRan(FlightLanes::Avx2);
        traceOnLanes(lanes::stepLanesAvx2, lanes::kAvx2Lanes, traces, count);
        return;
    }
}

void closestPointsOnFlights(FlightTrace* traces, size_t count) { closestPointsOnFlights(flightLanes(), traces, count); }

} // namespace originfit
