// Stain file contents written in code, for tests that need a few exact stains.
#pragma once

#include <osg/Vec3f>

#include <string>
#include <vector>

namespace testsupport {

// A DXF polyline stain: the first vertex back along the flight, the second on
// the stain, each vertex with its layer group before the coordinates.
std::string dxfPolyline(const osg::Vec3f& back, const osg::Vec3f& stain);

// DXF polylines from stains on the wall x = 0, arranged around (0, 0, 1.2),
// whose straight flights head for `source` (m).
std::string dxfFlightsToward(const osg::Vec3f& source, int count);

} // namespace testsupport
