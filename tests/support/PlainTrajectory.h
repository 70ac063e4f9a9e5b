// A back-traced trajectory on plain values, as a drop owns one: its points,
// stain first, and the running path sums a trajectory update makes of them;
// the view the pair search reads. For the pair search's tests, which need
// trajectories of a given shape and no plug-in.
#pragma once

#include "origin/pairs/ClosestApproach.h"

#include <gtest/gtest.h>
#include <osg/Array>
#include <osg/Vec3f>

#include <cstddef>
#include <vector>

namespace testsupport {

struct PlainTrajectory {
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    std::vector<float> pathSums;   // m, entry k - 1: the sum after segment k - 1
    size_t firstNotANumber = 0;    // the first sum that is not a number; their count when none

    approach::TrajectoryView view() const { return approach::viewOf(*points, pathSums, firstNotANumber); }
    std::vector<osg::Vec3f> path() const { return std::vector<osg::Vec3f>(points->begin(), points->end()); }
};

// The trajectory through `path` (stain first) with the running sums of a
// trajectory update.
PlainTrajectory trajectoryAlong(const std::vector<osg::Vec3f>& path);

// The straight polyline from `from` to `to` in `segments` equal segments.
PlainTrajectory straightTrajectory(const osg::Vec3f& from, const osg::Vec3f& to, int segments);

// Searches the closest approach of `a` and `b` from `seed` as the search runs
// and as written out plainly (PlainClosestApproach.h); fails, saying both,
// unless the results and points are the same bits (any two values that are
// not numbers counting as the same).
::testing::AssertionResult searchesAlike(const approach::TrajectoryView& a, const approach::TrajectoryView& b,
                                         const osg::Vec3f& seed);

} // namespace testsupport
