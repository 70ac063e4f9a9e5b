/*
 * Picks an origin's colour and name from a fixed table and writes colours as hexadecimal text.
 */
#include "apps/headless/PictureColours.h"

#include <cmath>
#include <cstdio>

namespace headless::colours {

OriginColour originColour(size_t origin)
{
    static const OriginColour kColours[] = {
        {osg::Vec4f(1.00f, 0.55f, 0.00f, 1.0f), "Orange"},
        {osg::Vec4f(0.95f, 0.90f, 0.15f, 1.0f), "Yellow"},
        {osg::Vec4f(0.60f, 0.40f, 1.00f, 1.0f), "Violet"},
        {osg::Vec4f(0.70f, 0.45f, 0.25f, 1.0f), "Brown"},
    };
    // The fifth origin (index 4) is orange again.
    return kColours[origin % (sizeof kColours / sizeof kColours[0])];
}

std::string cssHex(const osg::Vec4f& colour)
{
    // Clamping keeps each channel within two digits, as the buffer requires; 0.55 becomes 140,
    // written 8c.
    const auto byte = [](float channel) {
        return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, channel)) * 255.0f));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(colour.r()), byte(colour.g()), byte(colour.b()));
    return text;
}

} // namespace headless::colours
