// DXF polyline stain files: every two-vertex POLYLINE is one stain, its second
// vertex on the stain, its first back along the flight. "TEXT" labels before
// the polylines and a "USELINES" line select which polylines are used.
//
// Keywords are recognised at line starts. A vertex's coordinates are the
// values of its groups 10, 20 and 30, read as code/value line pairs after the
// "VERTEX" line up to a code line that is 0 or not an integer.
#include "io/StainFileReaders.h"

#include "io/LineReader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stain {
namespace {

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

// Reads a polyline after its "POLYLINE" line up to its "SEQEND"; a third or
// later vertex adds "too many Vertices" to `file`. False when the file ends
// before the polyline is closed.
bool readPolyline(LineReader& reader, const std::string& name, DxfState& state, Polyline& polyline,
                  StainFile& file)
{
    if (!reader.next()) return false;
    for (;;) {
        if (startsWith(reader.text(), "VERTEX")) {
            if (polyline.vertexCount >= 2) {
                file.diagnostics.push_back({name, reader.lineNumber(), "too many Vertices", false});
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

StainRecord polylineRecord(const Polyline& polyline, char label, int line)
{
    StainRecord record;
    record.line = line;
    record.vertices[0] = polyline.vertices[0];
    record.vertices[1] = polyline.vertices[1];
    record.label = label;
    record.position = polyline.vertices[1];
    record.direction = polyline.vertices[0] - polyline.vertices[1];
    record.direction.normalize();
    return record;
}

} // namespace

void readPolylines(LineReader& reader, const std::string& name, StainFile& file)
{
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
        if (!readPolyline(reader, name, state, polyline, file)) return;
        if (!selected(state)) continue;
        if (!hasFiniteVertices(polyline)) {
            file.diagnostics.push_back({name, reader.lineNumber(), "polyline skipped: coordinates must be finite"});
            continue;
        }
        file.stains.push_back(polylineRecord(polyline, state.letter, reader.lineNumber()));
    }
}

} // namespace stain
