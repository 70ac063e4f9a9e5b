/*
 * Turns dataset records into OBJ text and a matching MTL. writeObj opens both files, writes the
 * materials, then hands one ObjWriter to the part writers for each dataset in turn. That writer
 * holds the state they share, the running vertex and normal counts, which the face, line and point
 * statements use as indices; a vertex written past it would shift the indices of everything after.
 * The part writers open a group only once they have something to put in it, and the material names
 * they pass must match those written to the MTL.
 */
#include "apps/headless/export/ObjScene.h"

#include "apps/headless/export/EllipsoidMesh.h"
#include "apps/headless/PictureColours.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace headless {
namespace {

// A NaN or infinite coordinate would be printed as a word such as "nan", which is no number in
// OBJ, so the part writers test points with this first.
bool isFinite(const osg::Vec3f& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of a group: the file's name (without its folder), '/', the part;
// white space as '_'.
std::string groupName(const std::string& file, const char* part)
{
    std::string name = baseName(file) + "/" + part;
    // The cast matters for names with bytes above 127, as in UTF-8: where char is signed they are
    // negative, and isspace is undefined for such values.
    for (char& c : name)
        if (std::isspace(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The MTL path beside the OBJ path: its ending replaced by ".mtl".
std::string materialPath(const std::string& objPath)
{
    const size_t dot = objPath.find_last_of('.');
    const size_t slash = objPath.find_last_of('/');
    // A dot counts as an ending only after the last '/': "out/room.obj" gives "out/room.mtl",
    // while "v1.2/room" has its dot in the folder and gives "v1.2/room.mtl".
    const bool hasEnding = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasEnding ? objPath.substr(0, dot) : objPath) + ".mtl";
}

// The OBJ text, vertices numbered from 1 across the file.
class ObjWriter {
public:
    // Nine significant digits let a float be read back as the same value; the stream's default of
    // six does not. The writer keeps a reference, so the stream must outlive it.
    explicit ObjWriter(std::ostream& out) : out_(out) { out_.precision(9); }

    void group(const std::string& name, const char* material)
    {
        out_ << "g " << name << "\nusemtl " << material << "\n";
    }
    // A vertex of the files' frame, with a colour when given.
    size_t vertex(const osg::Vec3f& p)
    {
        out_ << "v " << p.x() << " " << p.y() << " " << p.z() << "\n";
        // Raised before it is returned, so the first vertex is 1, as OBJ counts, and the result
        // can go straight into an element.
        return ++vertices_;
    }
    // The colour follows the position on the same line, without its alpha. Both overloads share
    // one count, so coloured and plain vertices can be mixed.
    size_t vertex(const osg::Vec3f& p, const osg::Vec4f& colour)
    {
        out_ << "v " << p.x() << " " << p.y() << " " << p.z() << " " << colour.r() << " " << colour.g() << " "
             << colour.b() << "\n";
        return ++vertices_;
    }
    // Normals have a count of their own because OBJ numbers vn lines apart from v lines.
    size_t normal(const osg::Vec3f& n)
    {
        out_ << "vn " << n.x() << " " << n.y() << " " << n.z() << "\n";
        return ++normals_;
    }
    std::ostream& out() { return out_; }

private:
    std::ostream& out_;
    size_t vertices_ = 0;
    size_t normals_ = 0;
};

// One point that is not finite leaves out the whole trajectory. The colours must have an entry for
// every point, which trajectoryOf provides.
void writeTrajectories(ObjWriter& obj, const DatasetRecord& dataset)
{
    bool grouped = false;
    for (const TrajectoryRecord& trajectory : dataset.trajectories) {
        if (trajectory.points.size() < 2) continue;
        bool finite = true;
        for (const osg::Vec3f& point : trajectory.points) finite = finite && isFinite(point);
        if (!finite) continue;
        if (!grouped) obj.group(groupName(dataset.name, "trajectories"), "trajectory");
        grouped = true;
        // obj.vertex prints its v line at once while the indices gather here, so the l statement
        // comes after all its vertices. With 7 vertices already written, a drop of three points
        // gives "l 8 9 10".
        std::string line = "l";
        for (size_t k = 0; k < trajectory.points.size(); ++k)
            line += " " + std::to_string(obj.vertex(osg::Vec3f(toYUp(osg::Vec3d(trajectory.points[k]))), trajectory.colours[k]));
        obj.out() << line << "\n";
    }
}

// The stains of origin `origin` (-1: those of none, or every stain where they
// separated into no origins) as one point group.
void writeStainsOf(ObjWriter& obj, const DatasetRecord& dataset, int origin, const std::string& part,
                   const std::string& material)
{
    std::string points = "p";
    for (size_t i = 0; i < dataset.stains.size(); ++i) {
        // A stain past the end of stainOrigins counts as -1, which is how an empty list puts every
        // stain into one group.
        const int own = i < dataset.stainOrigins.size() ? dataset.stainOrigins[i] : -1;
        const osg::Vec3f& stain = dataset.stains[i];
        if (own == origin && isFinite(stain))
            points += " " + std::to_string(obj.vertex(osg::Vec3f(toYUp(osg::Vec3d(stain)))));
    }
    // A bare "p" means that no stain matched and no vertex was written. Otherwise the vertices
    // stand before their g line, which is fine: a group takes in elements such as the p statement,
    // not v lines.
    if (points == "p") return;
    obj.group(groupName(dataset.name, part.c_str()), material.c_str());
    obj.out() << points << "\n";
}

// Where the stains separated into origins this writes just those left over; writeOrigins writes
// the others.
void writeStains(ObjWriter& obj, const DatasetRecord& dataset) { writeStainsOf(obj, dataset, -1, "stains", "stain"); }

}

void writeEllipsoid(ObjWriter& obj, const std::string& group, const char* material, const EllipsoidRecord& ellipsoid)
{
    if (!drawable(ellipsoid)) return;
    const EllipsoidMesh mesh = ellipsoidMesh(ellipsoid);
    obj.group(group, material);
    // Mesh indices start at 0, so the first numbers handed out serve as offsets. The two differ,
    // since lines and points add vertices without normals: after 20 vertices and no normals, mesh
    // index 2 becomes "23//3".
    size_t firstVertex = 0;
    size_t firstNormal = 0;
    for (size_t k = 0; k < mesh.positions.size(); ++k) {
        // Written as ellipsoidMesh returns it, with no toYUp here.
        const size_t v = obj.vertex(mesh.positions[k]);
        const size_t n = obj.normal(mesh.normals[k]);
        if (k == 0) firstVertex = v, firstNormal = n;
    }
    for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
        obj.out() << "f";
        for (size_t c = 0; c < 3; ++c)
            obj.out() << " " << firstVertex + mesh.indices[k + c] << "//" << firstNormal + mesh.indices[k + c];
        obj.out() << "\n";
    }
}

void writeCross(ObjWriter& obj, const std::string& group, const char* material, const osg::Vec3d& point, double halfSize)
{
    // The end points come in pairs, one pair per line of the cross; an empty result leaves out the
    // group too.
    const std::vector<osg::Vec3f> ends = crossSegments(point, halfSize);
    if (ends.empty()) return;
    obj.group(group, material);
    for (size_t k = 0; k + 1 < ends.size(); k += 2) {
        const size_t a = obj.vertex(ends[k]);
        const size_t b = obj.vertex(ends[k + 1]);
        obj.out() << "l " << a << " " << b << "\n";
    }
}

// The fit's speed profile as one polyline, the origin at each launch speed held.
void writeSpeedProfile(ObjWriter& obj, const DatasetRecord& dataset)
{
    std::string line = "l";
    size_t count = 0;
    for (const osg::Vec3d& p : dataset.speedProfile) {
        // A point that is not finite is skipped and its neighbours are joined, unlike in a
        // trajectory, which is then left out whole.
        if (!isFinite(osg::Vec3f(p))) continue;
        if (count++ == 0) obj.group(groupName(dataset.name, "fit_speed_profile"), "fit_speed_profile");
        line += " " + std::to_string(obj.vertex(osg::Vec3f(toYUp(p))));
    }
    // A line needs two vertices, so a single point draws none.
    if (count >= 2) obj.out() << line << "\n";
}

void writeMaterial(std::ostream& mtl, const char* name, const osg::Vec4f& colour)
{
    mtl << "newmtl " << name << "\nKd " << colour.r() << " " << colour.g() << " " << colour.b() << "\nKa 0 0 0\n"
        << "d " << colour.a() << "\nTr " << 1.0f - colour.a() << "\nillum 1\n\n";
}

// Counts from 1 where the index counts from 0: index 0 is "origin_1". Materials and groups both
// take their names from here, which keeps them in step.
std::string originPart(size_t origin) { return "origin_" + std::to_string(origin + 1); }

// The materials of the origins where some file's stains separated into several.
void writeOriginMaterials(std::ostream& mtl, const std::vector<DatasetRecord>& datasets)
{
    // Origin k has the same colour in every file, so one set up to the largest count serves all:
    // files with 2 and 3 origins need origin_1 to origin_3. Without origins nothing is written.
    size_t most = 0;
    for (const DatasetRecord& dataset : datasets) most = std::max(most, dataset.originRegions.size());
    for (size_t k = 0; k < most; ++k) {
        osg::Vec4f colour = colours::originColour(k).colour;
        writeMaterial(mtl, originPart(k).c_str(), colour);
        colour.a() = colours::kOriginRegionAlpha;
        writeMaterial(mtl, (originPart(k) + "_region").c_str(), colour);
    }
}

// Each origin's stains and 90 % region, in its colour.
void writeOrigins(ObjWriter& obj, const DatasetRecord& dataset)
{
    // The index k joins two lists: region k belongs to the stains whose stainOrigins entry is k.
    for (size_t k = 0; k < dataset.originRegions.size(); ++k) {
        writeStainsOf(obj, dataset, static_cast<int>(k), originPart(k) + "_stains", originPart(k));
        const std::string region = originPart(k) + "_region";
        writeEllipsoid(obj, groupName(dataset.name, region.c_str()), region.c_str(), dataset.originRegions[k]);
    }

} // namespace

bool writeObj(const std::string& path, const std::vector<DatasetRecord>& datasets, std::string& error)
{
    const std::string mtlPath = materialPath(path);
    // Both files are opened, and emptied if they exist, before any text is written, so a path that
    // cannot be opened ends the export here.
    std::ofstream mtl(mtlPath, std::ios::trunc);
    std::ofstream out(path, std::ios::trunc);
    if (!mtl || !out) {
        error = "cannot write " + (!out ? path : mtlPath);
        return false;
    }
    mtl << "# The materials of " << baseName(path) << ": Kd the colour, d its opacity, Tr = 1 - d.\n\n";
    // White, so that tools which multiply the vertex colours by Kd show them unchanged.
    writeMaterial(mtl, "trajectory", osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    writeMaterial(mtl, "stain", colours::kStain);
    writeMaterial(mtl, "origin_marker", colours::kEstimateSphere);
    writeMaterial(mtl, "fit_region", colours::kFitRegion);
    writeMaterial(mtl, "fit_speed_profile", colours::kFit);
    writeMaterial(mtl, "true_source", colours::kTrueSource);
    writeMaterial(mtl, "straight-line_estimate", colours::kStraightLine);
    writeOriginMaterials(mtl, datasets);

    // mtllib gives the MTL's name without its folder, so the two files can be moved, but only
    // together.
    out << "# Gorix: the stains, back-traced trajectories and estimates of every file loaded.\n"
           "# Metres, y up: a scene point (x, y, z) is written (x, z, -y). Groups FILE/part; trajectory\n"
           "# vertices carry their colour (red where at or above the break-up speed).\n"
        << "mtllib " << baseName(mtlPath) << "\no Gorix\n";
    ObjWriter obj(out);
    for (const DatasetRecord& dataset : datasets) {
        writeTrajectories(obj, dataset);
        writeStains(obj, dataset);
        if (dataset.hasMarker) writeEllipsoid(obj, groupName(dataset.name, "origin_marker"), "origin_marker", dataset.marker);
        if (dataset.hasRegion) writeEllipsoid(obj, groupName(dataset.name, "fit_region"), "fit_region", dataset.region);
        writeOrigins(obj, dataset);
        writeSpeedProfile(obj, dataset);
        if (dataset.hasTrueSource)
            writeCross(obj, groupName(dataset.name, "true_source"), "true_source", dataset.trueSource, dataset.crossHalfSize);
        if (dataset.hasStraightLine)
            writeCross(obj, groupName(dataset.name, "straight-line_estimate"), "straight-line_estimate",
                       dataset.straightLine, dataset.crossHalfSize);
    }
    // Closing flushes the buffered text, so a full disk may show only now; the streams are
    // therefore tested after it.
    out.close();
    mtl.close();
    if (!out || !mtl) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace headless
