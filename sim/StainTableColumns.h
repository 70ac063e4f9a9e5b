// The column names of stain tables, the measurements of stains on the
// surfaces of a room. Tables name their columns in a header line; readers
// compare the names without regard to case.
//
// A stain table: positions on the surface, width and length of the stain in
// metres, the direction of travel in degrees counter-clockwise from RIGHT.
// An ImageJ result table: the centroid and the axes of the fitted ellipse in
// pixels, the image's Y running downward, and the angle of the major axis in
// degrees counter-clockwise from the image's x axis, 0 to 180.
#pragma once

namespace stainsim::columns {

constexpr const char* kId = "id";
constexpr const char* kSurface = "surface";
constexpr const char* kX = "x";           // m along RIGHT; ImageJ: pixels
constexpr const char* kY = "y";           // m along UP; ImageJ: pixels downward
constexpr const char* kWidth = "width";   // m, the stain's short axis
constexpr const char* kLength = "length"; // m, the stain's long axis
constexpr const char* kGamma = "gamma";   // degrees, direction of travel
constexpr const char* kAlpha = "alpha";   // degrees, impact angle
constexpr const char* kVolume = "volume"; // µL (mm³), the drop's volume
constexpr const char* kSolidity = "solidity"; // area over the convex hull's area, (0, 1]; ImageJ's "Solidity"

constexpr const char* kImageJMajor = "Major"; // pixels
constexpr const char* kImageJMinor = "Minor"; // pixels
constexpr const char* kImageJAngle = "Angle"; // degrees, 0 to 180
constexpr const char* kImageJArea = "Area";   // pixels²

} // namespace stainsim::columns
