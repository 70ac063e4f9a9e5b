// The back-traced flight written out as its algorithm reads, for tests that
// hold the optimised trace (flight::traceBack) to it: at every step the drag
// rate from the velocity's length, the speed cap from the length again, the
// position step, the path length, each formed afresh.
#pragma once

#include "drop/Flight.h"

#include <osg/Vec3f>
#include <osg/Vec4f>

#include <vector>

namespace testsupport::plain {

// What a trace leaves: one entry per point (the stain first), and the
// running path sums after each segment.
struct Flight {
    std::vector<osg::Vec3f> points;     // m
    std::vector<osg::Vec4f> colors;     // RGBA
    std::vector<osg::Vec3f> velocities; // m/s, while recorded
    std::vector<float> pathSums;        // m
};

// The flight from `start` as traceBack flies it; an empty flight (no point)
// for an upward start that `start.ignoreUpward` leaves without a path.
Flight traceBack(const flight::TraceStart& start);

} // namespace testsupport::plain
