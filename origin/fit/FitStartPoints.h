// Where a cold origin fit may start: points found from the drops' straight
// start lines alone, before any flight is traced.
//
// Units: metres.
#pragma once

#include "drop/FitFlight.h"

#include <osg/Vec3d>

#include <cstddef>
#include <vector>

namespace originfit {

// The point nearest to the straight start lines (through each stain along its
// start velocity) of `starts`, in the
// least-squares sense; the mean of their stains when the lines pin no point
// (fewer than two, or parallel).
osg::Vec3d nearestToStartLines(const std::vector<const FlightStart*>& starts);

// Where the straight start lines of two drops come closest.
struct LineApproach {
    osg::Vec3d midpoint;  // m, halfway between the lines' nearest points
    double miss = 0.0;    // m, the distance between them
    size_t first = 0;     // index into the starts of the pair's first drop
    size_t second = 0;    // and of its second (first < second)
    double alongFirst = 0.0;  // m from the first stain to its nearest point, along its start direction
    double alongSecond = 0.0; // m likewise for the second
};

// The closest approaches of the straight start lines of pairs of `starts` at
// more than 10° to each other: every pair up to `maxPairs`, then a regular
// sample of about that many. Empty for fewer than two starts.
std::vector<LineApproach> lineApproaches(const std::vector<const FlightStart*>& starts, size_t maxPairs);

// The median, per axis, of the midpoints of the closest approaches of the
// straight start lines of pairs of drops at more than 10° to each other
// (every pair up to 20,000, then a regular sample of them): a start that a
// minority of drops far off cannot drag. nearestToStartLines when no pair
// qualifies.
osg::Vec3d medianOfLineApproaches(const std::vector<const FlightStart*>& starts);

} // namespace originfit
