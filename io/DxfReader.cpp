// DXF polyline stain files: every two-vertex POLYLINE is one stain, its second
// vertex on the stain, its first back along the flight. "TEXT" labels before
// the polylines and a "USELINES" line select which polylines are used.
//
// Keywords are recognised at line starts. A vertex's coordinates are the
// values of its groups 10, 20 and 30, read as code/value line pairs after the
// "VERTEX" line up to a code line that is 0 or not an integer.
#include "dataset/Drop.h"
#include "dataset/Gorix.h"
#include "plugin/GorixPlugin.h"
#include "drop/ImpactSpeedSolver.h"
#include "io/LineReader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kDxfFloorHeight = -2.0f; // m

bool startsWith(const char* line, const char* keyword) { return std::strncmp(line, keyword, std::strlen(keyword)) == 0; }

// A DXF group code line: an integer with optional surrounding white space.
bool parseGroupCode(const char* line, long& code)
{
    char* end = nullptr;
    code = std::strtol(line, &end, 10);
    if (end == line) return false;
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return *end == '\0';
}

struct DxfState {
    std::string selection;       // characters of the "USELINES" line from its tenth on
    char letter = ' ';           // first character of the latest "TEXT" label
    float lastCoordinate = 0.0f; // the coordinate read last in the file, m
};

struct Polyline {
    osg::Vec3f vertices[2];
    int vertexCount = 0;
};

// One coordinate group of a vertex: whether it was there and its number.
struct CoordinateGroup {
    bool present = false;
    bool hasNumber = false;
    float value = 0.0f;
};

// Takes a coordinate: its number when its line holds one, else the previous
// coordinate read.
float resolveCoordinate(const CoordinateGroup& group, float& lastCoordinate)
{
    if (group.present && group.hasNumber) lastCoordinate = group.value;
    return lastCoordinate;
}

// Reads the groups of a vertex; the line that ends them is then the current
// line. False when the file ends inside the vertex.
bool readVertex(LineReader& reader, float& lastCoordinate, osg::Vec3f& vertex)
{
    CoordinateGroup groups[3]; // codes 10, 20, 30
    for (;;) {
        if (!reader.next()) return false;
        long code = 0;
        if (!parseGroupCode(reader.text(), code) || code == 0) break;
        if (!reader.next()) return false;
        if (code != 10 && code != 20 && code != 30) continue;
        CoordinateGroup& group = groups[code / 10 - 1];
        group.present = true;
        group.hasNumber = std::sscanf(reader.text(), "%f", &group.value) == 1;
    }
    const float x = resolveCoordinate(groups[0], lastCoordinate);
    const float y = resolveCoordinate(groups[1], lastCoordinate);
    const float z = resolveCoordinate(groups[2], lastCoordinate);
    vertex.set(x, y, z);
    return true;
}

// Reads a polyline after its "POLYLINE" line up to its "SEQEND". False when the
// file ends before the polyline is closed.
bool readPolyline(LineReader& reader, DxfState& state, Polyline& polyline)
{
    if (!reader.next()) return false;
    for (;;) {
        if (startsWith(reader.text(), "VERTEX")) {
            if (polyline.vertexCount >= 2) {
                std::fprintf(stderr, "too many Vertices\n");
            } else {
                if (!readVertex(reader, state.lastCoordinate, polyline.vertices[polyline.vertexCount])) return false;
                ++polyline.vertexCount;
                continue; // test the line that ended the vertex
            }
        }
        if (startsWith(reader.text(), "SEQEND")) return true;
        if (!reader.next()) return false;
    }
}

bool selected(const DxfState& state)
{
    return state.selection.empty() || state.selection.find(state.letter) != std::string::npos;
}

// A vertex coordinate that is "nan", "inf" or beyond the float range is no
// position: its stain would have no trajectory and make the results NaN.
bool hasFiniteVertices(const Polyline& polyline)
{
    for (const osg::Vec3f& vertex : polyline.vertices)
        if (!std::isfinite(vertex.x()) || !std::isfinite(vertex.y()) || !std::isfinite(vertex.z())) return false;
    return true;
}

void reportNonFinitePolyline(const std::string& fileName, int lineNumber)
{
    std::fprintf(stderr, "%s:%d: polyline skipped: coordinates must be finite\n", fileName.c_str(), lineNumber);
}

void giveFixedStain(Drop& drop)
{
    drop.density = impact::kFixedDensity;
    drop.viscosity = impact::kFixedViscosity;
    drop.surfaceTension = impact::kFixedSurfaceTension;
    drop.stainWidth = impact::kFixedStainWidth;
    drop.stainVolume = impact::kFixedStainVolume;
    drop.kappa = impact::kFixedKappa;
    drop.impactAngle = 0.0;
    drop.directionAngle = 0.0;
    drop.diameter = impact::fixedDropDiameter();
}

} // namespace

void Gorix::loadDXF(std::string fileName)
{
    floorHeight = kDxfFloorHeight;
    GorixPlugin::plugin->airResistanceButton->setState(true);
    LineReader reader(fileName);
    if (!reader.isOpen()) {
        reportUnopenableFile(fileName);
        return;
    }
    DxfState state;
    while (reader.next()) {
        if (startsWith(reader.text(), "USELINES")) {
            const size_t length = std::strlen(reader.text());
            state.selection = length >= 10 ? std::string(reader.text() + 9) : std::string();
        }
        if (startsWith(reader.text(), "TEXT")) {
            if (!reader.next() || !reader.next()) return;
            state.letter = reader.text()[0];
        }
        if (!startsWith(reader.text(), "POLYLINE")) continue;

        Polyline polyline;
        if (!readPolyline(reader, state, polyline)) return;
        if (!selected(state)) continue;
        if (!hasFiniteVertices(polyline)) {
            reportNonFinitePolyline(fileName, reader.lineNumber());
            continue;
        }

        Drop* drop = new Drop(this);
        drop->position = polyline.vertices[1];
        osg::Vec3f direction = polyline.vertices[0] - polyline.vertices[1];
        direction.normalize();
        drop->velocity = direction * velocitySlider->getValue();
        drop->lengthLimit = lengthSlider->getValue();
        giveFixedStain(*drop);
        drop->buildGeometry();
    }
}
