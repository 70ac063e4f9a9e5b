// The columns of a trajectory's segments as the cell arithmetic reads them:
// plain pointers, so that the code built for each instruction set sees
// nothing but floats.
#pragma once

namespace approach {

// The columns of a SegmentTable, indexed by segment: column kX, kY, kZ
// holds point k (m), kDx, kDy, kDz the direction p[k+1] - p[k] (m), kDd its
// squared length (m²). Column c starts at `segment0 + c * stride`. Every
// column may also be read kPadding entries before segment 0 and after the
// last segment (zeros there), so that a window of neighbouring segments, or
// the lines of a descent's run along one move (six centres and two segments
// past the last), needs no check.
struct SegmentColumns {
    enum Column { kX, kY, kZ, kDx, kDy, kDz, kDd, kColumnCount };
    static constexpr int kPadding = 8;
    const float* segment0 = nullptr; // column kX at segment 0; nullptr without segments
    long stride = 0;                 // floats from one column to the next
    int segmentCount = 0;            // valid indices: 0 to segmentCount - 1

    const float* column(int c) const { return segment0 + c * stride; }
};

} // namespace approach
