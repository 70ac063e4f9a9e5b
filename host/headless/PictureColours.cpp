/*
 * Writes a colour as CSS text without its alpha; clamping keeps each channel to two hex digits, so
 * 0.5 becomes 128, written 80.
 */
#include "host/headless/PictureColours.h"

#include <cmath>
#include <cstdio>

namespace headless::colours {

std::string cssHex(const osg::Vec4f& colour)
{
    const auto byte = [](float channel) {
        return static_cast<int>(std::lround(std::fmin(1.0f, std::fmax(0.0f, channel)) * 255.0f));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(colour.r()), byte(colour.g()), byte(colour.b()));
    return text;
}

} // namespace headless::colours
