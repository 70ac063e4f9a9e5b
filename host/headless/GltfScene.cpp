/*
 * Converts dataset records into a glTF model in memory and writes it to a file in one go.
 * ModelBuilder appends data, materials, meshes and nodes and hands back their indices, by which
 * later parts refer to earlier ones; a thing must therefore be added before whatever points to it.
 * The add functions test their input before they touch the builder, so a rejected part leaves no
 * stray data behind. Points and normals are turned to glTF's y-up frame just before they are
 * stored.
 */
#include "host/headless/GltfScene.h"

#include <osg/Math>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace headless {
namespace {

// Alpha 1 keeps the stain material opaque in addMaterial.
const osg::Vec4f kStainColour(0.30f, 0.85f, 1.00f, 1.0f);

bool isFinite(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// Builds the model: the buffer grows with every accessor's data, each in a
// buffer view of its own, aligned to 4 bytes.
class ModelBuilder {
public:
    // addAccessor appends to buffer 0 without checking for it, so the buffer must exist before the
    // first add call.
    ModelBuilder()
    {
        model_.asset.version = "2.0";
        model_.asset.generator = "velmora-headless";
        model_.buffers.emplace_back();
    }

    // A VEC3 float accessor of positions or normals; with `bounds` its min
    // and max (glTF requires them for positions).
    int addVec3(const std::vector<osg::Vec3f>& values, bool bounds)
    {
        std::vector<float> flat;
        // Starting from infinities lets the first value set both bounds. With no values they would
        // stay infinite, which JSON cannot express, so callers that ask for bounds pass at least
        // one point.
        std::vector<double> low(3, std::numeric_limits<double>::infinity());
        std::vector<double> high(3, -std::numeric_limits<double>::infinity());
        for (const osg::Vec3f& value : values) {
            for (int axis = 0; axis < 3; ++axis) {
                flat.push_back(value[axis]);
                // The bounds are taken from the float values that are stored, not from the doubles
                // they came from, so they match the buffer exactly.
                low[axis] = std::min(low[axis], static_cast<double>(value[axis]));
                high[axis] = std::max(high[axis], static_cast<double>(value[axis]));
            }
        }
        const int accessor = addAccessor(flat.data(), flat.size() * sizeof(float), values.size(),
                                         TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (bounds) {
            model_.accessors[accessor].minValues = low;
            model_.accessors[accessor].maxValues = high;
        }
        return accessor;
    }

    // Four floats per value, without bounds; used for the colours of the line strips.
    int addVec4(const std::vector<osg::Vec4f>& values)
    {
        std::vector<float> flat;
        for (const osg::Vec4f& value : values)
            for (int c = 0; c < 4; ++c) flat.push_back(value[c]);
        return addAccessor(flat.data(), flat.size() * sizeof(float), values.size(), TINYGLTF_TYPE_VEC4,
                           TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
    }

    // The indices count vertices within the primitive's own attributes, starting at 0 for each
    // mesh, not positions in the shared buffer.
    int addIndices(const std::vector<unsigned>& indices)
    {
        return addAccessor(indices.data(), indices.size() * sizeof(unsigned), indices.size(), TINYGLTF_TYPE_SCALAR,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }

    // A material of plain colour; translucent (blended, both faces shown)
    // when its alpha is below 1.
    int addMaterial(const std::string& name, const osg::Vec4f& colour)
    {
        tinygltf::Material material;
        material.name = name;
        material.pbrMetallicRoughness.baseColorFactor = {colour.r(), colour.g(), colour.b(), colour.a()};
        // No metal and full roughness give a matte surface that shows the base colour without
        // sharp highlights.
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 1.0;
        // glTF ignores alpha in its default opaque mode, so blending has to be asked for. Showing
        // both faces keeps the far wall of a translucent ellipsoid visible through the near one.
        if (colour.a() < 1.0f) {
            material.alphaMode = "BLEND";
            material.doubleSided = true;
        }
        model_.materials.push_back(material);
        return static_cast<int>(model_.materials.size()) - 1;
    }

    // The primitives must already carry accessor and material indices from this same builder.
    int addMesh(const std::string& name, std::vector<tinygltf::Primitive> primitives)
    {
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives = std::move(primitives);
        model_.meshes.push_back(mesh);
        return static_cast<int>(model_.meshes.size()) - 1;
    }

    // A node holding `mesh` (-1: none) below `parent` (-1: none).
    int addNode(const std::string& name, int mesh, int parent)
    {
        tinygltf::Node node;
        node.name = name;
        node.mesh = mesh;
        model_.nodes.push_back(node);
        const int index = static_cast<int>(model_.nodes.size()) - 1;
        // The parent is reached by index after the push, because growing the vector may move the
        // nodes and would leave an earlier reference dangling.
        if (parent >= 0) model_.nodes[parent].children.push_back(index);
        return index;
    }

    tinygltf::Model& model() { return model_; }

private:
    int addAccessor(const void* data, size_t bytes, size_t count, int type, int componentType, int target)
    {
        // The padding comes before the offset is recorded, so the view starts at its first real
        // byte. Two VEC3 points take 24 bytes, and the next view then starts at 24.
        std::vector<unsigned char>& buffer = model_.buffers[0].data;
        while (buffer.size() % 4 != 0) buffer.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.size();
        view.byteLength = bytes;
        view.target = target;
        const auto* begin = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), begin, begin + bytes);
        model_.bufferViews.push_back(view);

        tinygltf::Accessor accessor;
        // Each accessor has its own view, so its offset within the view stays 0 and the view
        // pushed last is the one it refers to.
        accessor.bufferView = static_cast<int>(model_.bufferViews.size()) - 1;
        accessor.byteOffset = 0;
        accessor.componentType = componentType;
        accessor.count = count;
        accessor.type = type;
        model_.accessors.push_back(accessor);
        return static_cast<int>(model_.accessors.size()) - 1;
    }

    tinygltf::Model model_;
};

// The unit direction of the ellipsoid mesh's vertex at `ring` (0: the first
// pole, kEllipsoidRings: the other) and `segment`, in the ellipsoid's axes.
osg::Vec3d unitDirection(int ring, int segment)
{
    // With 16 rings and 32 segments, ring 8 lies on the equator and segment 8 a quarter turn
    // round, so (8, 8) gives (0, 1, 0) up to rounding.
    const double polar = osg::PI * ring / kEllipsoidRings;
    const double azimuth = 2.0 * osg::PI * segment / kEllipsoidSegments;
    return osg::Vec3d(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar));
}

// The ellipsoid as a triangle mesh in glTF's frame: positions, unit normals
// and indices, counter-clockwise seen from outside.
struct EllipsoidMesh {
    std::vector<osg::Vec3f> positions;
    std::vector<osg::Vec3f> normals;
    std::vector<unsigned> indices;
};

// Stretches a unit sphere along the ellipsoid's axes. The semi-axes must be positive, since the
// normals divide by them; addEllipsoid makes sure of that through drawable().
EllipsoidMesh ellipsoidMesh(const EllipsoidRecord& ellipsoid)
{
    EllipsoidMesh mesh;
    auto addVertex = [&](const osg::Vec3d& unit) {
        osg::Vec3d offset;
        osg::Vec3d normal;
        for (int k = 0; k < 3; ++k) {
            offset += ellipsoid.axes[k] * (ellipsoid.semiAxes[k] * unit[k]);
            // The normal of an ellipsoid is the unit direction divided by the semi-axes, not
            // multiplied. For semi-axes 2 and 1, the direction (0.707, 0.707) gives the point
            // (1.414, 0.707) but the normal (0.447, 0.894).
            normal += ellipsoid.axes[k] * (unit[k] / ellipsoid.semiAxes[k]);
        }
        normal.normalize();
        mesh.positions.push_back(osg::Vec3f(toYUp(ellipsoid.centre + offset)));
        mesh.normals.push_back(osg::Vec3f(toYUp(normal)));
    };
    // The order of these calls fixes the numbering that ringVertex relies on: the first pole is
    // vertex 0, the rings follow one after another, and the other pole comes last.
    addVertex(unitDirection(0, 0));
    for (int ring = 1; ring < kEllipsoidRings; ++ring)
        for (int segment = 0; segment < kEllipsoidSegments; ++segment) addVertex(unitDirection(ring, segment));
    addVertex(unitDirection(kEllipsoidRings, 0));

    // With 15 rings of 32 between the poles this is 481, one less than ellipsoidVertexCount().
    const unsigned last = static_cast<unsigned>(mesh.positions.size()) - 1;
    auto ringVertex = [](int ring, int segment) {
        // The remainder closes each ring: segment 32 of ring 1 is vertex 1 again, so the seam
        // shares its vertices.
        return static_cast<unsigned>(1 + (ring - 1) * kEllipsoidSegments + segment % kEllipsoidSegments);
    };
    // The z-to-y turn keeps handedness, so the winding in the scene's axes holds.
    const bool rightHanded = (ellipsoid.axes[0] ^ ellipsoid.axes[1]) * ellipsoid.axes[2] > 0.0;
    auto triangle = [&](unsigned a, unsigned b, unsigned c) {
        mesh.indices.insert(mesh.indices.end(), {a, rightHanded ? b : c, rightHanded ? c : b});
    };
    for (int segment = 0; segment < kEllipsoidSegments; ++segment) {
        triangle(0, ringVertex(1, segment), ringVertex(1, segment + 1));
        // Each cell between neighbouring rings is split along one diagonal into two triangles. The
        // bands at the poles have only one triangle per segment, so the loop ends at ring 14; in
        // all there are 32 × 30 = 960 triangles.
        for (int ring = 1; ring + 1 < kEllipsoidRings; ++ring) {
            triangle(ringVertex(ring, segment), ringVertex(ring + 1, segment), ringVertex(ring + 1, segment + 1));
            triangle(ringVertex(ring, segment), ringVertex(ring + 1, segment + 1), ringVertex(ring, segment + 1));
        }
        // The segments run in reverse here because this pole is seen from the opposite side.
        triangle(last, ringVertex(kEllipsoidRings - 1, segment + 1), ringVertex(kEllipsoidRings - 1, segment));
    }
    return mesh;
}

bool drawable(const EllipsoidRecord& ellipsoid)
{
    if (!isFinite(ellipsoid.centre)) return false;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    for (double semiAxis : ellipsoid.semiAxes)
        if (!(semiAxis > 0.0) || !std::isfinite(semiAxis)) return false;
    return true;
}

// A line strip of the drop's points in glTF's frame; none for fewer than two
// points or a point that is not finite.
bool lineStrip(ModelBuilder& builder, const TrajectoryRecord& trajectory, int material, tinygltf::Primitive& primitive)
{
    if (trajectory.points.size() < 2) return false;
    std::vector<osg::Vec3f> points;
    for (const osg::Vec3f& point : trajectory.points) {
        // One bad point drops the whole line, since leaving it out would join its neighbours by a
        // segment that was never there. No accessor has been added yet at this stage.
        if (!isFinite(osg::Vec3d(point))) return false;
        points.push_back(osg::Vec3f(toYUp(osg::Vec3d(point))));
    }
    primitive.mode = TINYGLTF_MODE_LINE_STRIP;
    primitive.material = material;
    primitive.attributes["POSITION"] = builder.addVec3(points, true);
    // The attributes of a primitive must have equal counts, so the record has to hold one colour
    // for each point.
    primitive.attributes["COLOR_0"] = builder.addVec4(trajectory.colours);
    return true;
}

// Gathers the lines of a dataset as primitives of a single mesh. Of three drops, one with a single
// point, two strips remain; with none left, neither mesh nor node is added.
void addTrajectories(ModelBuilder& builder, const DatasetRecord& dataset, int material, int parent)
{
    std::vector<tinygltf::Primitive> strips;
    for (const TrajectoryRecord& trajectory : dataset.trajectories) {
        tinygltf::Primitive primitive;
        if (lineStrip(builder, trajectory, material, primitive)) strips.push_back(primitive);
    }
    if (strips.empty()) return;
    builder.addNode("trajectories", builder.addMesh(dataset.name + " trajectories", strips), parent);
}

void addStains(ModelBuilder& builder, const DatasetRecord& dataset, int material, int parent)
{
    std::vector<osg::Vec3f> points;
    // Stains are independent points, so a bad one is skipped without losing the others.
    for (const osg::Vec3f& stain : dataset.stains)
        if (isFinite(osg::Vec3d(stain))) points.push_back(osg::Vec3f(toYUp(osg::Vec3d(stain))));
    if (points.empty()) return;
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_POINTS;
    primitive.material = material;
    primitive.attributes["POSITION"] = builder.addVec3(points, true);
    builder.addNode("stains", builder.addMesh(dataset.name + " stains", {primitive}), parent);
}

// Gives each ellipsoid a material of its own, because the colour comes from its record.
void addEllipsoid(ModelBuilder& builder, const std::string& name, const EllipsoidRecord& ellipsoid,
                  const std::string& meshName, int parent)
{
    if (!drawable(ellipsoid)) return;
    const EllipsoidMesh mesh = ellipsoidMesh(ellipsoid);
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = builder.addMaterial(meshName, ellipsoid.colour);
    primitive.attributes["POSITION"] = builder.addVec3(mesh.positions, true);
    // Normals go in without bounds, which glTF requires only for positions.
    primitive.attributes["NORMAL"] = builder.addVec3(mesh.normals, false);
    primitive.indices = builder.addIndices(mesh.indices);
    builder.addNode(name, builder.addMesh(meshName, {primitive}), parent);
}

} // namespace

bool writeGltf(const std::string& path, const std::vector<DatasetRecord>& datasets, bool binary, std::string& error)
{
    ModelBuilder builder;
    // glTF multiplies COLOR_0 by the base colour, so white leaves the colours of the drops
    // unchanged.
    const int lineMaterial = builder.addMaterial("trajectory", osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    const int stainMaterial = builder.addMaterial("stain", kStainColour);
    const int root = builder.addNode("Gorix", -1, -1);
    for (const DatasetRecord& dataset : datasets) {
        // The node is added before its content is known, so a dataset with nothing to draw still
        // appears by name.
        const int node = builder.addNode(dataset.name, -1, root);
        addTrajectories(builder, dataset, lineMaterial, node);
        addStains(builder, dataset, stainMaterial, node);
        if (dataset.hasMarker) addEllipsoid(builder, "origin marker", dataset.marker, dataset.name + " origin marker", node);
        if (dataset.hasRegion) addEllipsoid(builder, "fit region", dataset.region, dataset.name + " fit region", node);
    }
    tinygltf::Model& model = builder.model();
    // An empty buffer is not allowed: a scene without data holds no buffer.
    if (model.buffers[0].data.empty()) model.buffers.clear();
    tinygltf::Scene scene;
    scene.name = "Gorix";
    // Only the root is listed; the dataset nodes are reached through its children.
    scene.nodes.push_back(root);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    tinygltf::TinyGLTF writer;
    // The two true flags embed images and buffers, so the result is one self-contained file. Text
    // output is indented, binary output is not.
    if (!writer.WriteGltfSceneToFile(&model, path, true, true, !binary, binary)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace headless
