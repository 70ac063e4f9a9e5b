// The stain files of a simulated pattern (NFIX, NFI, DXF) and its truth file.
#include "sim/StainFileWriter.h"

#include "sim/CommandText.h"
#include "sim/OutputFile.h"

#include <osg/Math>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stainsim {
namespace {

constexpr double kLabelHeight = 0.02; // m, height of the DXF surface labels

double degrees(double radians) { return radians * 180.0 / osg::PI; }
double radians(double degrees) { return degrees / 180.0 * osg::PI; }

void writeNfixLine(std::FILE* out, const Stain& s)
{
    std::fprintf(out, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.volumeValue, s.widthMillimetres, s.alphaDegrees,
                 s.betaDegrees, s.thetaDegrees, s.position.x(), s.position.y(), s.position.z());
}

// The NFI angles (degrees, degrees, radians) of a stain. Wall stains keep
// their own; a floor stain gets the wall-frame angles of its back-flight
// direction u in an unturned frame: α = asin(u.x), β = atan2(-u.y, -u.z), θ = 0.
struct NfiAngles {
    double alphaDegrees;
    double betaDegrees;
    double thetaRadians;
};

NfiAngles nfiAnglesOf(const Stain& stain)
{
    // NFI takes θ in radians but α and β in degrees, so only θ is converted: 90 becomes 1.5708.
    if (!stain.onFloor) return {stain.alphaDegrees, stain.betaDegrees, radians(stain.thetaDegrees)};
    const osg::Vec3d u = backFlightDirection(stain);
    // The clamp guards asin against rounding past ±1. For u = (0, -0.6, 0.8) this gives α = 0 and
    // β = atan2(0.6, -0.8) = 143.13 degrees.
    return {degrees(std::asin(std::clamp(u.x(), -1.0, 1.0))), degrees(std::atan2(-u.y(), -u.z())), 0.0};
}

void writeNfiLine(std::FILE* out, const Stain& s)
{
    const NfiAngles angles = nfiAnglesOf(s);
    std::fprintf(out, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.impactSpeed, angles.alphaDegrees, angles.betaDegrees,
                 angles.thetaRadians, s.position.x(), s.position.y(), s.position.z());
}

// The layer, and label letter, of a surface: "A" for surface 0, "B" for 1,
// ..., "Z" for every surface from 25 on and for stains of no surface.
char surfaceLetter(int surface)
{
    // Keeps the addition below within the alphabet: 26 would already give '['.
    if (surface < 0 || surface > 25) return 'Z';
    return static_cast<char>('A' + surface);
}

// A DXF group is two lines, the code right-aligned in three columns and then its value. Integer
// values such as flags are passed as text, so that they take this overload and not the one for
// doubles.
void writeGroup(std::FILE* out, int code, const char* value) { std::fprintf(out, "%3d\n%s\n", code, value); }
void writeGroup(std::FILE* out, int code, double value) { std::fprintf(out, "%3d\n%.9g\n", code, value); }

void writePoint(std::FILE* out, const osg::Vec3d& p)
{
    writeGroup(out, 10, p.x());
    writeGroup(out, 20, p.y());
    writeGroup(out, 30, p.z());
}

// The layer letter is also the text shown. `layer` is printed with %s, so its second character
// must be the terminator.
void writeDxfLabel(std::FILE* out, const char layer[2], const osg::Vec3d& at)
{
    writeGroup(out, 0, "TEXT");
    writeGroup(out, 8, layer);
    writePoint(out, at);
    writeGroup(out, 40, kLabelHeight);
    writeGroup(out, 1, layer);
}

// A 3D polyline (flag 8) of two vertices (flag 32); each vertex carries only
// its layer before its coordinates.
void writeDxfPolyline(std::FILE* out, const char layer[2], const osg::Vec3d& first, const osg::Vec3d& second)
{
    writeGroup(out, 0, "POLYLINE");
    writeGroup(out, 8, layer);
    // Group 66 announces that VERTEX entities follow. The zero point after it belongs to the
    // POLYLINE itself; the real coordinates stand in the vertices.
    writeGroup(out, 66, "1");
    writePoint(out, osg::Vec3d(0.0, 0.0, 0.0));
    writeGroup(out, 70, "8");
    for (const osg::Vec3d& vertex : {first, second}) {
        writeGroup(out, 0, "VERTEX");
        writeGroup(out, 8, layer);
        writePoint(out, vertex);
        writeGroup(out, 70, "32");
    }
    // Ends the vertex list opened by group 66; a DXF reader needs it before the next entity.
    writeGroup(out, 0, "SEQEND");
    writeGroup(out, 8, layer);
}

// AC1009 is the version mark of DXF R12, the format whose POLYLINE, VERTEX and SEQEND entities are
// written here.
void writeDxfHeader(std::FILE* out)
{
    writeGroup(out, 0, "SECTION");
    writeGroup(out, 2, "HEADER");
    writeGroup(out, 9, "$ACADVER");
    writeGroup(out, 1, "AC1009");
    writeGroup(out, 0, "ENDSEC");
}

nlohmann::json vectorJson(const osg::Vec3d& v) { return nlohmann::json::array({v.x(), v.y(), v.z()}); }

nlohmann::json stainJson(const Stain& s)
{
    // The library makes an object of this list because every element is a pair that begins with a
    // string. Lengths are in the units of the stain's fields, so width is in millimetres while
    // position is in metres.
    return {
        {"position", vectorJson(s.position)},
        {"impactVelocity", vectorJson(s.impactVelocity)},
        {"impactSpeed", s.impactSpeed},
        {"diameter", s.diameter},
        {"surface", s.surface},
        {"onFloor", s.onFloor},
        {"alphaDegrees", s.alphaDegrees},
        {"betaDegrees", s.betaDegrees},
        {"thetaDegrees", s.thetaDegrees},
        {"widthMillimetres", s.widthMillimetres},
        {"volumeValue", s.volumeValue},
        {"pathLength", s.pathLength},
    };
}

nlohmann::json surfacesJson(const std::vector<Surface>& surfaces)
{
    // Starting from an explicit array makes a pattern without surfaces come out as [] and not as
    // null.
    nlohmann::json list = nlohmann::json::array();
    for (const Surface& surface : surfaces)
        list.push_back({{"point", vectorJson(surface.point)}, {"normal", vectorJson(surface.normal)}});
    return list;
}

} // namespace

// Goes through the stains twice, because the "# flat" line changes the meaning of everything after
// it. Floor stains therefore lose their place among the wall stains, and line numbers need not
// match the indices in the truth file.
bool writeNfix(const std::string& path, const std::vector<Stain>& stains, const char* origin)
{
    OutputFile file(path);
    if (!file.isOpen()) return false;
    std::fprintf(file.get(), "# %s: volume, width (mm), alpha, beta, theta (degrees), x, y, z (m)\n", origin);
    for (const Stain& stain : stains)
        if (!stain.onFloor) writeNfixLine(file.get(), stain);
    // Without floor stains the switch line is left out, and the file holds wall stains only.
    const bool hasFloorStains = std::any_of(stains.begin(), stains.end(), [](const Stain& s) { return s.onFloor; });
    if (hasFloorStains) std::fprintf(file.get(), "# flat: the stains below lie on the floor\n");
    for (const Stain& stain : stains)
        if (stain.onFloor) writeNfixLine(file.get(), stain);
    return file.finish();
}

bool writeNfi(const std::string& path, const std::vector<Stain>& stains)
{
    OutputFile file(path);
    if (!file.isOpen()) return false;
    for (const Stain& stain : stains) writeNfiLine(file.get(), stain);
    return file.finish();
}

// Each stain is written as a line from a point back along its flight to the stain itself, in the
// order given. The order decides how many labels appear, since a label is written at each change
// of layer letter.
bool writeDxf(const std::string& path, const std::vector<Stain>& stains, double leadLength, const char* comment)
{
    OutputFile file(path);
    if (!file.isOpen()) return false;
    std::FILE* out = file.get();
    // The comment fills the single value line of its group; a line break inside it would put all
    // later code and value lines out of step.
    if (comment) writeGroup(out, 999, comment);
    writeDxfHeader(out);
    writeGroup(out, 0, "SECTION");
    writeGroup(out, 2, "ENTITIES");
    // No layer has this letter, so the first stain gets a label whatever its surface.
    char labelledLetter = '\0';
    for (const Stain& stain : stains) {
        const char layer[2] = {surfaceLetter(stain.surface), '\0'};
        // Stains on surfaces 0, 0, 1, 0 get the labels A, B, A. Surfaces 25 and 26 share the
        // letter Z, so passing from one to the other adds none.
        if (layer[0] != labelledLetter) writeDxfLabel(out, layer, stain.position);
        labelledLetter = layer[0];
        // With a direction of (1, 0, 0) and the default lead, a stain at (0, 1, 1) starts its line
        // at (0.1, 1, 1).
        const osg::Vec3d lead = stain.position + backFlightDirection(stain) * leadLength;
        writeDxfPolyline(out, layer, lead, stain.position);
    }
    writeGroup(out, 0, "ENDSEC");
    writeGroup(out, 0, "EOF");
    return file.finish();
}

namespace {

// "drops" counts the stains that were made and "requestedDrops" the drops asked for, so the two
// differ when some drops leave no stain. The stain records keep the order of `stains`, which
// writeBlowsTruth needs to add to them by index.
nlohmann::json truthJson(const PatternSettings& pattern, const std::vector<Stain>& stains)
{
    nlohmann::json stainList = nlohmann::json::array();
    for (const Stain& stain : stains) stainList.push_back(stainJson(stain));
    return {
        {"source", vectorJson(pattern.source)},
        {"drops", stains.size()},
        {"seed", pattern.seed},
        {"requestedDrops", pattern.dropCount},
        {"surfaces", surfacesJson(pattern.surfaces)},
        {"speedRange", {pattern.minSpeed, pattern.maxSpeed}},
        {"diameterRange", {pattern.minDiameter, pattern.maxDiameter}},
        {"fixedDiameter", pattern.fixedDiameter},
        {"fluid",
         {{"density", pattern.fluid.density},
          {"viscosity", pattern.fluid.viscosity},
          {"surfaceTension", pattern.fluid.surfaceTension},
          {"kappa", pattern.fluid.kappa}}},
        {"airResistance", pattern.airResistance},
        {"angleNoiseDegrees", pattern.angleNoiseDegrees},
        {"widthNoisePercent", pattern.widthNoisePercent},
        {"maxPathLength", pattern.maxPathLength},
        {"stains", stainList},
    };
}

bool writeJson(const std::string& path, const nlohmann::json& json)
{
    OutputFile file(path);
    if (!file.isOpen()) return false;
    std::fprintf(file.get(), "%s\n", json.dump(2).c_str());
    return file.finish();
}

} // namespace

bool writeTruth(const std::string& path, const PatternSettings& pattern, const std::vector<Stain>& stains)
{
    return writeJson(path, truthJson(pattern, stains));
}

// Links blows and stains both ways: each blow lists its stain indices, and each stain record names
// its blow. Both come from `blowOfStain`, so they agree.
bool writeBlowsTruth(const std::string& path, const PatternSettings& pattern, const BlowStains& blows)
{
    // Here "drops" counts the stains of all blows together, while the source, seed and requested
    // drops are those in `pattern`.
    nlohmann::json truth = truthJson(pattern, blows.stains);
    nlohmann::json list = nlohmann::json::array();
    for (size_t k = 0; k < blows.sources.size(); ++k) {
        nlohmann::json stains = nlohmann::json::array();
        // With blowOfStain = {0, 0, 1} and three sources the lists are [0, 1], [2] and []; a blow
        // without stains keeps its entry.
        for (size_t i = 0; i < blows.blowOfStain.size(); ++i)
            if (blows.blowOfStain[i] == static_cast<int>(k)) stains.push_back(i);
        list.push_back({{"source", vectorJson(blows.sources[k])}, {"stains", stains}});
    }
    truth["blows"] = list;
    // Needs one entry of `blowOfStain` per stain, as simulateBlows fills them; a surplus entry
    // would make the JSON array grow by a record holding nothing but "blow".
    for (size_t i = 0; i < blows.blowOfStain.size(); ++i) truth["stains"][i]["blow"] = blows.blowOfStain[i];
    return writeJson(path, truth);
}

bool writeStainFile(const std::string& path, const std::vector<Stain>& stains)
{
    if (endsWith(path, ".nfi")) return writeNfi(path, stains);
    if (endsWith(path, ".nfix")) return writeNfix(path, stains);
    return writeDxf(path, stains);
}

// The full name is kept, so a.nfix and a.dxf get separate truth files, a.nfix.truth.json and
// a.dxf.truth.json.
std::string truthPathFor(const std::string& stainPath) { return stainPath + ".truth.json"; }

} // namespace stainsim
