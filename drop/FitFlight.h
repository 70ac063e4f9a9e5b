// The back-traced flight of one drop as the origin fit sees it: the point of
// the flight nearest to a trial origin and the flight's direction there. The
// flight follows the drop's own physics (explicit Euler steps backwards in
// time, velocity first, gravity and optionally air drag, the speed capped at
// the break-up speed, stopped below the floor or at the length limit) but is
// stepped in double precision and never stored: nothing of the drop's own
// trajectory is read or written.
//
// It shares the physics of drop/Flight.h (drop/FlightPhysics.h: gravity, the
// break-up speed, the drag factor and divisor, the start step length) but
// not its step function, since a common step would change the bits of one of
// them: the drop's trace steps single-precision vectors, keeps the drag rate
// in single precision, multiplies it by each velocity component before the
// time step, rescales a capped velocity by normalising it and measures each
// step's length; these steps are double, multiply the speed by the drag and
// the time step first, rescale by the ratio of the speeds and add speed
// times time step to the path. The vector lanes (drop/FitFlightLanes.h) do
// exactly these steps.
//
// Units: metres, seconds, m/s, kg/m³, N/m. z points up.
#pragma once

#include <osg/Vec3d>

#include <limits>

namespace originfit {

// Where and how a back-trace starts, and what ends it.
struct FlightStart {
    osg::Vec3d position;          // m, the stain
    osg::Vec3d velocity;          // m/s, back-trace start velocity
    double diameter = 0.0;        // m
    double density = 0.0;         // kg/m³
    double surfaceTension = 0.0;  // N/m
    double lengthLimit = 0.0;     // m, path length after which the flight stops
    double floorHeight = 0.0;     // m, the flight stops at its first point below it
    bool airResistance = true;
    int maxPoints = 100000;       // the flight stops after this many points, as the drops' own do
};

// The point of a traced flight nearest to a target.
struct ClosestOnFlight {
    osg::Vec3d point;          // m
    osg::Vec3d tangent;        // unit direction of the flight at `point` (the start direction for a one-point flight)
    double pathLength = 0.0;   // m along the flight to `point`
    double distance = 0.0;     // m from the target
    // The flight's speed at `point` (m/s) and the slope of its logarithm
    // along the path there (1/m): the speeds of the Euler steps (each step's
    // length over its time step) taken at the middle of their steps and
    // joined by straight lines in the path length, so that the speed moves
    // without jumps as the target moves. The start speed with slope 0 at the
    // stain, and the last step's speed with slope 0 on the last step.
    double speed = 0.0;
    double logSpeedSlope = 0.0;
    bool cutShort = false;     // the trace stopped at the cut-off with `point` on its last point: the flight may come closer beyond
    bool valid = false;        // false for a start speed that is zero or not finite
};

// How much longer (m) than its own a length limit may be under which a trace
// that asks for its limits still gives its result: the trace goes on until
// the rest of a path this much longer could not come nearer either (a few
// steps more), so that a small move of the length slider keeps it.
constexpr double kLengthLimitHeadroom = 0.1;

// The length limits (m) under which a trace gives the result it gave: every
// limit strictly between `above` and `below`, and the limit it was traced
// with. A trace that ended at its limit keeps its result only for limits that
// still end it after the step past its nearest point; one that stopped
// because the rest of the path could not come nearer keeps it until a longer
// limit would let it go on.
struct LengthLimitWindow {
    double above = -std::numeric_limits<double>::infinity(); // m
    double below = std::numeric_limits<double>::infinity();  // m

    // Narrows the window to the limits that also keep `other`'s trace.
    void narrow(const LengthLimitWindow& other)
    {
        if (other.above > above) above = other.above;
        if (other.below < below) below = other.below;
    }
    // Whether `limit` keeps the traces, which ran with `ownLimit`.
    bool holds(double limit, double ownLimit) const { return limit == ownLimit || (above < limit && limit < below); }
};

// Traces the flight from `start` and returns its point nearest to `target`,
// taken over the straight segments between the steps. The trace stops early
// when the path still to go cannot come closer than the best point found, and
// at `maxPathLength` (m) when that is shorter than the length limit (a cut-off
// for a point known to lie before it; `cutShort` tells when the point found
// may not be the nearest). A start speed that is zero or not a number gives `valid` false; a
// length limit of 0 or less, or a stain below the floor, gives the stain.
// With `limits`, narrows it to the length limits under which this trace gives
// the same result bit for bit (the other start values held), and then goes
// on until the rest of a path kLengthLimitHeadroom longer could not come
// nearer (the same result, a few steps more); a limit of 0 or less keeps
// only itself.
ClosestOnFlight closestPointOnFlight(const FlightStart& start, const osg::Vec3d& target,
                                     double maxPathLength = std::numeric_limits<double>::infinity(),
                                     LengthLimitWindow* limits = nullptr);

} // namespace originfit
