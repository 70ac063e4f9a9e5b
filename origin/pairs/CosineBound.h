// The angle test of the all-to-all pairing as a comparison of cosines: the
// pair of unit directions with cosine c is tried when acos(c) is above the
// threshold angle, and since single-precision acos never increases on
// [-1, 1] that holds exactly for the cosines from -1 up to a bound found once
// per threshold, so that a pair costs a comparison instead of an acos.
//
// Units: radians.
#pragma once

namespace origin {

// The smallest float c in [-1, 1] whose angle std::acos(c) is not above
// `threshold`; the float after 1 when there is none (a threshold below 0,
// every cosine's angle is above it). A threshold that is not a number gives
// -1: no angle is above it. Found by bisection over the floats of [-1, 1],
// 31 calls of std::acos.
float cosineBound(float threshold);

// cosineBound of `threshold`, kept per thread for the threshold of the last
// call (compared bit for bit): the rows of an estimate share one threshold.
float cosineBoundForRows(float threshold);

// Whether the cosine `cosine` of two unit directions is one whose angle is
// above the threshold of `bound` (cosineBound): for every float, exactly
// std::acos(cosine) > threshold. Not a number, or a cosine outside [-1, 1]
// (whose acos is not a number), is never above.
inline bool angleAbove(float cosine, float bound) { return cosine >= -1.0f && cosine < bound; }

} // namespace origin
