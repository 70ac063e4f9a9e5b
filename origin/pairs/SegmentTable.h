// The segments of a back-traced trajectory in columns, made once per
// trajectory so that the pair searches read each segment's start point,
// direction and squared length instead of forming them at every cell.
#pragma once

#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/SegmentColumns.h"

#include <osg/Vec3f>

#include <cstddef>
#include <vector>

namespace approach {

// The segments of one trajectory. The direction and its squared length are
// formed as the cell of the search forms them (p[k+1] - p[k], then
// (dx dx + dy dy) + dz dz in single precision), so they are the same bits.
struct SegmentTable {
    std::vector<float> storage; // seven columns of `stride` floats each
    size_t stride = 0;
    int segmentCount = 0;

    // Fills the table from `pointCount` points; no segment for fewer than two
    // points. Keeps the storage's capacity, so refilling allocates only when
    // a trajectory grows.
    void assign(const osg::Vec3f* points, size_t pointCount);

    // The columns, valid until the next assign.
    SegmentColumns columns() const;
};

// Fills `table` from the points of `view` and lets the view carry it; the
// table must stay in place while the view is searched.
void attachSegmentTable(TrajectoryView& view, SegmentTable& table);

} // namespace approach
