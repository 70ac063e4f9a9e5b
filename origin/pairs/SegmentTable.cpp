// The segments of a trajectory in columns, with zero padding at both ends.
#include "origin/pairs/SegmentTable.h"

namespace approach {

namespace {

// Turns consecutive trajectory points into segments stored column after column in one block of
// floats. assign sizes and fills the block, and columns describes it by the address of segment 0,
// the stride and the count. attachSegmentTable does the filling for a view, which then holds only
// the table's address.
constexpr int kColumnCount = SegmentColumns::kColumnCount;
constexpr size_t kPadding = SegmentColumns::kPadding;

} // namespace

void SegmentTable::assign(const osg::Vec3f* points, size_t pointCount)
{
    // Testing the count first keeps 0 - 1 from wrapping in size_t; 5 points give 4 segments.
    segmentCount = pointCount < 2 ? 0 : static_cast<int>(pointCount - 1);
    stride = static_cast<size_t>(segmentCount) + 2 * kPadding;
    // Zeroes the whole block, so no values of an earlier, longer trajectory remain in the padding,
    // which the loop below never writes.
    storage.assign(stride * kColumnCount, 0.0f);
    float* x = storage.data() + kPadding + SegmentColumns::kX * stride;
    float* y = storage.data() + kPadding + SegmentColumns::kY * stride;
    float* z = storage.data() + kPadding + SegmentColumns::kZ * stride;
    float* dx = storage.data() + kPadding + SegmentColumns::kDx * stride;
    float* dy = storage.data() + kPadding + SegmentColumns::kDy * stride;
    float* dz = storage.data() + kPadding + SegmentColumns::kDz * stride;
    float* dd = storage.data() + kPadding + SegmentColumns::kDd * stride;
    for (int k = 0; k < segmentCount; ++k) {
        const osg::Vec3f& start = points[k];
        const osg::Vec3f direction = points[k + 1] - start;
        x[k] = start.x();
        y[k] = start.y();
        z[k] = start.z();
        dx[k] = direction.x();
        dy[k] = direction.y();
        dz[k] = direction.z();
        dd[k] = direction * direction;
    }
}

SegmentColumns SegmentTable::columns() const
{
    SegmentColumns columns;
    // Before the first assign there is no block to point into, so the default columns go back.
    if (storage.empty()) return columns;
    columns.segment0 = storage.data() + kPadding;
    columns.stride = static_cast<long>(stride);
    columns.segmentCount = segmentCount;
    return columns;
}

void attachSegmentTable(TrajectoryView& view, SegmentTable& table)
{
    table.assign(view.points, view.pointCount);
    view.segments = &table;
}

} // namespace approach
