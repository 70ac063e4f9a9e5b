// The pieces of one back-trace of the origin fit (FitFlight.h), shared by the
// trace of one flight at a time and the traces of several flights side by
// side in vector lanes (FitFlightLanes.h): the start of a trace, the state of
// its steps when they end, and the result made from that state. A trace is
// startTrace, then (when it says so) the steps, then finishTrace.
//
// Units: metres, seconds, m/s. z points up.
#pragma once

#include "drop/FitFlight.h"

#include <osg/Vec3d>

#include <limits>

namespace originfit {

// The part of a flight's steps that the nearest point depends on: the step
// point nearest to the target, the points just before and after it, and the
// path length at it.
struct NearestStep {
    osg::Vec3d before;
    osg::Vec3d at;
    osg::Vec3d after;
    bool hasBefore = false;
    bool hasAfter = false;
    double pathLength = 0.0;
    double squared = std::numeric_limits<double>::infinity();
    bool awaitingAfter = false;

    // Takes the next step point `p`, `pathLength` metres along the flight,
    // after `previous`; true when it is the nearest so far.
    bool take(const osg::Vec3d& previous, const osg::Vec3d& p, double path, double distanceSquared)
    {
        if (awaitingAfter) {
            after = p;
            hasAfter = true;
            awaitingAfter = false;
        }
        if (!(distanceSquared < squared)) return false;
        squared = distanceSquared;
        before = previous;
        at = p;
        hasBefore = true;
        hasAfter = false;
        awaitingAfter = true;
        pathLength = path;
        return true;
    }
};

// The values a trace's steps use, fixed at its start.
struct TraceConstants {
    double dt = 0.0;            // s, one step
    double breakUpSpeed = 0.0;  // m/s, the speed cap (infinite without one)
    double longestStep = 0.0;   // m, the break-up speed times dt (infinite without a cap)
    double dragPerSpeed = 0.0;  // 1/m: drag deceleration per unit speed is this times the speed
    double gravityStep = 0.0;   // m/s, gravity's change of the velocity in one step
    double stopAt = 0.0;        // m, the path length at which the steps stop (limit or cut-off)
    double provenLimit = 0.0;   // m, the length limit the early stop proves the rest of the path against
};

// The state of a trace when its steps end.
struct TraceEnd {
    NearestStep nearest;
    double speed = 0.0;      // m/s at the last step
    double travelled = 0.0;  // m of path traced
    bool endReached = true;  // the flight ended (floor, limit, or the rest could not come nearer)
    // The longest limit (m) that would still have ended the trace where it ended.
    double longestKeepingLimit = std::numeric_limits<double>::infinity();
};

// Starts the trace of `start` towards `target`: fills `best` with the stain
// (and `valid`), `constants`, and `end` as the steps begin. False when the
// start speed is zero or not finite: `best` is then the result and nothing
// else is filled. True with `end` final (no step to take) when the length
// limit is 0 or less; else the steps run from the stain at the start
// velocity, point count 1.
bool startTrace(const FlightStart& start, const osg::Vec3d& target, double maxPathLength, bool keepLimits,
                ClosestOnFlight& best, TraceConstants& constants, TraceEnd& end);

// The longest length limit (m) under which an early stop tested against
// `testedLimit` (m), with `gap` metres to spare, still proves that no later
// step comes nearer: the tested limit plus the gap, less a nanometre for the
// rounding of the test.
double limitStillProven(double testedLimit, double gap);

// Makes `best` (as startTrace left it) the trace's result from the state its
// steps ended in, and narrows `limits` (may be null) to the length limits
// that keep it.
void finishTrace(const FlightStart& start, const osg::Vec3d& target, const TraceEnd& end, LengthLimitWindow* limits,
                 ClosestOnFlight& best);

} // namespace originfit
