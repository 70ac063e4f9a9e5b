// The text of a dataset's origin label for one estimate.
#pragma once

#include <osg/Vec3f>

#include <cstdint>
#include <string>

namespace origin {

// "Origin: X Y Z, deviation=S, numIntersections:N": the mean (m) and the
// deviation (m, narrowed to single precision) with six decimals, and the
// number of points in full, 64-bit: for every count below 2³¹ the text an
// int count gave, and past it the count itself rather than a wrapped one.
std::string estimateLabelText(const osg::Vec3f& mean, double deviation, int64_t count);

} // namespace origin
