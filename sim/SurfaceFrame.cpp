/*
 * Places flat coordinate frames on walls and floors and converts between them and the room. A
 * frame is an origin with the unit vectors RIGHT and UP, and its normal is not stored but follows
 * from RIGHT x UP, so the order of the two decides which side faces the room. Frames come either
 * from a pattern's surfaces or from text, and the text is checked and scaled to unit length before
 * it is accepted. The conversions do no checks and rely on perpendicular unit axes.
 */
#include "sim/SurfaceFrame.h"
#include "sim/CommandText.h"

#include <osg/Math>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace stainsim {
namespace {

// Near a cosine of 0 this allows about 1e-6 radians of tilt, but near 1 the cosine is flat, so a
// floor may lean by about 0.08 degrees.
constexpr double kFrameTolerance = 1e-6; // on cosines: perpendicular RIGHT and UP, horizontal or vertical normals

double radians(double degrees) { return degrees / 180.0 * osg::PI; }
double degrees(double radians) { return radians * 180.0 / osg::PI; }

// "X,Y,Z" as a vector.
bool parseVector(const std::string& text, osg::Vec3d& vector)
{
    std::stringstream parts(text);
    std::string part;
    double values[3] = {0.0, 0.0, 0.0};
    int count = 0;
    while (std::getline(parts, part, ',')) {
        // The count is tested first, so that a fourth part is refused before it could be stored
        // past the array's end.
        if (count == 3 || !parseNumber(part, values[count])) return false;
        ++count;
    }
    // getline yields no empty part after a final comma, so "1,2,3," also counts three and needs
    // its own test. An empty text fails on the count before back() is reached.
    if (count != 3 || text.back() == ',') return false;
    vector.set(values[0], values[1], values[2]);
    return true;
}

// The text split at every ':'.
std::vector<std::string> fields(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Adjacent colons give an empty field, and a text without colons comes back as one field, so
    // the caller can rely on the count.
    for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', start)) {
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string vectorText(const osg::Vec3d& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", v.x(), v.y(), v.z());
    return text;
}

// For a unit normal this means within 60 degrees of straight up, far looser than isFloorFrame;
// everything else counts as a wall.
bool isFloorSurface(const Surface& surface) { return surface.normal.z() > 0.5; }

} // namespace

osg::Vec3d surfaceNormal(const SurfaceFrame& frame)
{
    osg::Vec3d normal = frame.right ^ frame.up;
    normal.normalize();
    return normal;
}

bool isWallFrame(const SurfaceFrame& frame) { return std::fabs(surfaceNormal(frame).z()) <= kFrameTolerance; }

bool isFloorFrame(const SurfaceFrame& frame) { return surfaceNormal(frame).z() >= 1.0 - kFrameTolerance; }

osg::Vec3d pointOnSurface(const SurfaceFrame& frame, double x, double y)
{
    return frame.origin + frame.right * x + frame.up * y;
}

// Inverse of pointOnSurface for points on the surface. The dot products are metres only while both
// axes have unit length, and any distance off the surface is dropped.
osg::Vec2d surfaceCoordinates(const SurfaceFrame& frame, const osg::Vec3d& point)
{
    const osg::Vec3d offset = point - frame.origin;
    return osg::Vec2d(offset * frame.right, offset * frame.up);
}

osg::Vec3d backFlightOnSurface(const SurfaceFrame& frame, double alphaDegrees, double gammaDegrees)
{
    const double alpha = radians(alphaDegrees);
    const double gamma = radians(gammaDegrees);
    // Travel runs along the surface and the back flight opposes it, hence the minus below. On a
    // floor with RIGHT along x, α = 30° and γ = 0 give (-0.866, 0, 0.5).
    const osg::Vec3d travel = frame.right * std::cos(gamma) + frame.up * std::sin(gamma);
    return surfaceNormal(frame) * std::sin(alpha) - travel * std::cos(alpha);
}

double travelAngleOnSurface(const SurfaceFrame& frame, const osg::Vec3d& backFlight)
{
    const double alongRight = -(backFlight * frame.right);
    const double alongUp = -(backFlight * frame.up);
    // A perpendicular impact has no direction of travel. Returning here also avoids atan2 on
    // negative zeros, which would yield -180.
    if (alongRight == 0.0 && alongUp == 0.0) return 0.0;
    return degrees(std::atan2(alongUp, alongRight));
}

SurfaceFrame frameOfSurface(const Surface& surface, const std::string& name)
{
    SurfaceFrame frame;
    frame.name = name;
    frame.origin = surface.point;
    if (isFloorSurface(surface)) {
        frame.right.set(1.0, 0.0, 0.0);
        frame.up.set(0.0, 1.0, 0.0);
        return frame;
    }
    frame.up.set(0.0, 0.0, 1.0);
    // For a wall with normal (1, 0, 0) this gives RIGHT = (0, 1, 0), and RIGHT x UP is the wall's
    // normal again.
    frame.right = frame.up ^ surface.normal;
    frame.right.normalize();
    return frame;
}

std::vector<SurfaceFrame> patternFrames(const PatternSettings& pattern)
{
    std::vector<SurfaceFrame> frames;
    int walls = 0;
    int floors = 0;
    for (const Surface& surface : pattern.surfaces) {
        const bool floor = isFloorSurface(surface);
        // Walls and floors are counted apart, and only from the second on does the number show:
        // wall, wall2, floor. The frames keep the order of the surfaces, so a stain's surface
        // number finds its frame.
        const int ordinal = floor ? ++floors : ++walls;
        const std::string name = std::string(floor ? "floor" : "wall") + (ordinal > 1 ? std::to_string(ordinal) : "");
        frames.push_back(frameOfSurface(surface, name));
    }
    return frames;
}

// `frame` is assigned only after every check has passed, so a failed call leaves it as it was,
// with the reason in `error`.
bool parseSurfaceFrame(const std::string& text, SurfaceFrame& frame, std::string& error, std::string* note)
{
    if (note) note->clear();
    const std::vector<std::string> parts = fields(text);
    if (parts.size() != 4 || parts[0].empty()) {
        error = "a surface is NAME:ORIGIN:RIGHT:UP, each point or vector X,Y,Z: '" + text + "'";
        return false;
    }
    SurfaceFrame parsed;
    parsed.name = parts[0];
    if (!parseVector(parts[1], parsed.origin) || !parseVector(parts[2], parsed.right) ||
        !parseVector(parts[3], parsed.up)) {
        error = "surface " + parsed.name + ": ORIGIN, RIGHT and UP are three numbers X,Y,Z each: '" + text + "'";
        return false;
    }
    // Kept because normalize overwrites the vectors, and the note quotes them as given.
    const osg::Vec3d givenRight = parsed.right;
    const osg::Vec3d givenUp = parsed.up;
    const double rightLength = parsed.right.normalize();
    const double upLength = parsed.up.normalize();
    // Both vectors have unit length by now, so the product is the cosine between them and the
    // tolerance does not depend on the lengths given.
    if (rightLength == 0.0 || upLength == 0.0 || std::fabs(parsed.right * parsed.up) > kFrameTolerance) {
        error = "surface " + parsed.name + ": RIGHT and UP must be perpendicular vectors of length above 0";
        return false;
    }
    // Tested ahead of the general wall-or-floor check, so that swapped floor axes get advice that
    // fits.
    if (surfaceNormal(parsed).z() <= -1.0 + kFrameTolerance) {
        error = "surface " + parsed.name + ": RIGHT x UP points down, into the floor: a floor's frame faces up into " +
                "the room, as floor:0,0,0:1,0,0:0,1,0 (swap RIGHT and UP, or turn one of them)";
        return false;
    }
    // RIGHT given as 2,0,0 is accepted as 1,0,0 with a note. The note is set before the last
    // check, so it can accompany a failure too.
    if (note && (std::fabs(rightLength - 1.0) > kFrameTolerance || std::fabs(upLength - 1.0) > kFrameTolerance)) {
        *note = "surface " + parsed.name + ": RIGHT (" + vectorText(givenRight) + ") and UP (" + vectorText(givenUp) +
                ") should be unit vectors; taken as (" + vectorText(parsed.right) + ") and (" + vectorText(parsed.up) +
                "): the table's x and y stay metres along them";
    }
    if (!isWallFrame(parsed) && !isFloorFrame(parsed)) {
        error = "surface " + parsed.name +
                ": must be a wall (RIGHT x UP horizontal) or a floor (RIGHT x UP pointing up)";
        return false;
    }
    frame = parsed;
    return true;
}

// Writes the form parseSurfaceFrame reads. Nine digits keep the rounding well inside
// kFrameTolerance, but a colon in the name would split into extra fields.
std::string formatSurfaceFrame(const SurfaceFrame& frame)
{
    return frame.name + ":" + vectorText(frame.origin) + ":" + vectorText(frame.right) + ":" + vectorText(frame.up);
}

} // namespace stainsim
