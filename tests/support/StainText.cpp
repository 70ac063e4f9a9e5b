/*
 * Puts DXF polylines together from text pieces that each end with the group code 0, so that the
 * next piece can start with its record name.
 */
#include "tests/support/StainText.h"

#include <cmath>
#include <sstream>

namespace testsupport {
namespace {

std::string dxfVertex(const osg::Vec3f& p)
{
    std::ostringstream text;
    // Nine significant digits bring a float back exactly when it is read.
    text.precision(9);
    text << "VERTEX\n  8\n0\n 10\n" << p.x() << "\n 20\n" << p.y() << "\n 30\n" << p.z() << "\n  0\n";
    return text.str();
}

} // namespace

std::string dxfPolyline(const osg::Vec3f& back, const osg::Vec3f& stain)
{
    return "POLYLINE\n  8\n0\n  0\n" + dxfVertex(back) + dxfVertex(stain) + "SEQEND\n  0\n";
}

std::string dxfFlightsToward(const osg::Vec3f& source, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        // With a count of 4, k = 1 gives a quarter turn and a stain at about (0, 0, 1.6).
        const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(count);
        const osg::Vec3f stain(0.0f, 0.5f * std::cos(angle), 1.2f + 0.4f * std::sin(angle));
        osg::Vec3f direction = source - stain;
        direction.normalize();
        text += dxfPolyline(stain + direction * 0.1f, stain);
    }
    return text;
}

} // namespace testsupport
