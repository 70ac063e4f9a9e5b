// The origin fit's back-traces of several flights at once, one flight to a
// vector lane: each lane takes exactly the steps of closestPointOnFlight
// (FitFlight.h), the same operations in the same order, so that every result
// is the same bit for bit. A lane whose flight ends takes the next flight of
// the batch, so that the lanes do not wait while one long flight finishes.
//
// Which code runs the steps is a choice of speed only: one flight at a time
// (scalar), SSE2 (which every x86-64 processor has), or AVX2.
#pragma once

#include "drop/FitFlight.h"
#include "parallel/InstructionSet.h"

#include <osg/Vec3d>

#include <cstddef>
#include <limits>

namespace originfit {

// One back-trace of a batch: its arguments and, once traced, its result.
struct FlightTrace {
    FlightStart start;
    osg::Vec3d target;                                           // m
    double maxPathLength = std::numeric_limits<double>::infinity(); // m, the cut-off
    LengthLimitWindow* limits = nullptr; // narrowed as closestPointOnFlight narrows it (may be shared by traces)
    ClosestOnFlight result;              // filled by the trace
};

// Scalar: one flight at a time; Sse2: a vector of two lanes; Avx2: a
// vector of four lanes.
using FlightLanes = origin::InstructionSet;

// Whether this processor runs `lanes` (Scalar and Sse2 always).
inline bool flightLanesAvailable(FlightLanes lanes) { return origin::instructionSetAvailable(lanes); }

// The fastest path this processor runs.
inline FlightLanes fastestFlightLanes() { return origin::fastestInstructionSet(); }

// The path the batches take: unless selectFlightLanes chose one, the fastest
// available, or the one GORIX_FLIGHTS names ("scalar", "sse2", "avx2"; read
// once, an unavailable or unknown name leaves the fastest).
FlightLanes flightLanes();

// Makes the batches take `lanes` from now on; false, and nothing changed,
// when the processor cannot run it. Not to be called while batches run on
// other threads (tests and benchmarks choose between batches).
bool selectFlightLanes(FlightLanes lanes);

// Whether batches were traced on `lanes` since forgetFlightLanesRun (or
// since the start): the path that did the work, noted where each path's
// code is called.
bool flightLanesRan(FlightLanes lanes);
void forgetFlightLanesRun();

// The name of a path, as GORIX_FLIGHTS spells it.
inline const char* flightLanesName(FlightLanes lanes) { return origin::instructionSetName(lanes); }

// Fills every trace's `result` with closestPointOnFlight(start, target,
// maxPathLength, limits) and narrows its `limits` as that does, on the path
// flightLanes() names. No trace (count 0) does nothing.
void closestPointsOnFlights(FlightTrace* traces, size_t count);

// The same on `lanes` (available on this processor).
void closestPointsOnFlights(FlightLanes lanes, FlightTrace* traces, size_t count);

} // namespace originfit
