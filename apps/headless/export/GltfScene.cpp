/*
 * Writes the datasets' trajectories, stains, ellipsoids and marks as one glTF scene, as text or
 * binary. ModelBuilder owns the model and hands out indices, by which glTF parts refer to each
 * other, so a part must be added before the one that uses it: data, then mesh, then node. The add
 * functions each turn one kind of record into a primitive and hang it below the dataset's node, or
 * add nothing if there is nothing to draw. writeGltf builds the tree from a single root and saves
 * it at the end.
 */
#include "apps/headless/export/GltfScene.h"

#include "apps/headless/export/EllipsoidMesh.h"
#include "apps/headless/PictureColours.h"

#include <osg/Math>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace headless {
namespace {


bool isFinite(const osg::Vec3d& p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// Builds the model: the buffer grows with every accessor's data, each in a
// buffer view of its own, aligned to 4 bytes.
class ModelBuilder {
public:
    ModelBuilder()
    {
        model_.asset.version = "2.0";
        model_.asset.generator = "velmora-headless";
        // addAccessor writes to buffers[0], so this one buffer must exist before any data is
        // added.
        model_.buffers.emplace_back();
    }

    // A VEC3 float accessor of positions or normals; with `bounds` its min
    // and max (glTF requires them for positions).
    int addVec3(const std::vector<osg::Vec3f>& values, bool bounds)
    {
        std::vector<float> flat;
        // Starting from the infinities lets the first value replace both bounds. An empty list
        // would leave them infinite, so callers that ask for bounds pass at least one point.
        std::vector<double> low(3, std::numeric_limits<double>::infinity());
        std::vector<double> high(3, -std::numeric_limits<double>::infinity());
        for (const osg::Vec3f& value : values) {
            for (int axis = 0; axis < 3; ++axis) {
                flat.push_back(value[axis]);
                low[axis] = std::min(low[axis], static_cast<double>(value[axis]));
                high[axis] = std::max(high[axis], static_cast<double>(value[axis]));
            }
        }
        // The count is in vectors, not floats: 5 points make 15 floats, 60 bytes and a count of 5.
        const int accessor = addAccessor(flat.data(), flat.size() * sizeof(float), values.size(),
                                         TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (bounds) {
            model_.accessors[accessor].minValues = low;
            model_.accessors[accessor].maxValues = high;
        }
        return accessor;
    }

    int addVec4(const std::vector<osg::Vec4f>& values)
    {
        // The vectors are laid out as plain floats, four to an entry, because addAccessor copies
        // raw bytes.
        std::vector<float> flat;
        for (const osg::Vec4f& value : values)
            for (int c = 0; c < 4; ++c) flat.push_back(value[c]);
        return addAccessor(flat.data(), flat.size() * sizeof(float), values.size(), TINYGLTF_TYPE_VEC4,
                           TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TARGET_ARRAY_BUFFER);
    }

    // Indices count from 0 within the primitive's own vertices, so a mesh's indices go in
    // unchanged wherever its data lands in the buffer. An unsigned must be 4 bytes wide to match
    // the component type named here.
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
        // glTF takes a material as fully metallic unless told otherwise; 0 and 1 here give a
        // matte, non-metallic surface.
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 1.0;
        // The alpha mode has to be set because glTF's default, OPAQUE, ignores alpha. Showing both
        // faces keeps the far side visible through the near one.
        if (colour.a() < 1.0f) {
            material.alphaMode = "BLEND";
            material.doubleSided = true;
        }
        model_.materials.push_back(material);
        return static_cast<int>(model_.materials.size()) - 1;
    }

    // Returns the mesh's index for addNode. glTF requires at least one primitive in a mesh, so
    // callers return early when they have none.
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
        // Nodes are only ever appended, so an index stays valid. The parent must have been added
        // before its child, which also rules out cycles.
        const int index = static_cast<int>(model_.nodes.size()) - 1;
        if (parent >= 0) model_.nodes[parent].children.push_back(index);
        return index;
    }

    tinygltf::Model& model() { return model_; }

private:
    // Appends the data to the buffer and describes it twice, as glTF asks: a view for the range of
    // bytes and an accessor for how to read them. The bytes are copied, so the caller's array may
    // go afterwards.
    int addAccessor(const void* data, size_t bytes, size_t count, int type, int componentType, int target)
    {
        // glTF wants an accessor's data aligned to the size of its components. Floats and 32-bit
        // indices already end on a multiple of 4, so the padding matters only once narrower data
        // is added.
        std::vector<unsigned char>& buffer = model_.buffers[0].data;
        while (buffer.size() % 4 != 0) buffer.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        // The offset has to be taken after the padding and before the insertion, when the buffer's
        // size is exactly where the new data begins.
        view.byteOffset = buffer.size();
        view.byteLength = bytes;
        view.target = target;
        const auto* begin = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), begin, begin + bytes);
        model_.bufferViews.push_back(view);

        tinygltf::Accessor accessor;
        accessor.bufferView = static_cast<int>(model_.bufferViews.size()) - 1;
        // The offset counts from the start of the view, and each accessor has a view to itself.
        accessor.byteOffset = 0;
        accessor.componentType = componentType;
        accessor.count = count;
        accessor.type = type;
        model_.accessors.push_back(accessor);
        return static_cast<int>(model_.accessors.size()) - 1;
    }

    tinygltf::Model model_;
};

// A line strip of the drop's points in glTF's frame; none for fewer than two
// points or a point that is not finite.
bool lineStrip(ModelBuilder& builder, const TrajectoryRecord& trajectory, int material, tinygltf::Primitive& primitive)
{
    // Every check comes before the first call that adds data, so a rejected trajectory leaves no
    // unused accessors in the file.
    if (trajectory.points.size() < 2) return false;
    std::vector<osg::Vec3f> points;
    for (const osg::Vec3f& point : trajectory.points) {
        // One bad point drops the whole strip. Leaving out just that point would shift the colours
        // against the points, since they are matched by position in the list.
        if (!isFinite(osg::Vec3d(point))) return false;
        points.push_back(osg::Vec3f(toYUp(osg::Vec3d(point))));
    }
    primitive.mode = TINYGLTF_MODE_LINE_STRIP;
    primitive.material = material;
    primitive.attributes["POSITION"] = builder.addVec3(points, true);
    // glTF requires all attributes of a primitive to have the same count, so the trajectory must
    // bring one colour per point.
    primitive.attributes["COLOR_0"] = builder.addVec4(trajectory.colours);
    return true;
}

void addTrajectories(ModelBuilder& builder, const DatasetRecord& dataset, int material, int parent)
{
    // All strips of a dataset become primitives of one mesh, which gives a single "trajectories"
    // node to show or hide instead of one per drop.
    std::vector<tinygltf::Primitive> strips;
    for (const TrajectoryRecord& trajectory : dataset.trajectories) {
        tinygltf::Primitive primitive;
        if (lineStrip(builder, trajectory, material, primitive)) strips.push_back(primitive);
    }
    if (strips.empty()) return;
    builder.addNode("trajectories", builder.addMesh(dataset.name + " trajectories", strips), parent);
}

// The stains of origin `origin` (-1: those of none, or every stain where
// they separated into no origins) as one point set named `name`.
void addStainsOf(ModelBuilder& builder, const DatasetRecord& dataset, int origin, int material,
                 const std::string& name, int parent)
{
    std::vector<osg::Vec3f> points;
    for (size_t i = 0; i < dataset.stains.size(); ++i) {
        // A stain beyond the end of stainOrigins counts as having no origin, so an empty list puts
        // every stain under -1. With 5 stains and the origins {0, 1, 0}, stains 3 and 4 belong to
        // none.
        const int own = i < dataset.stainOrigins.size() ? dataset.stainOrigins[i] : -1;
        const osg::Vec3f& stain = dataset.stains[i];
        // Unlike in a trajectory, a point that is not finite is left out by itself: the stains are
        // separate points with no colours to keep in step.
        if (own == origin && isFinite(osg::Vec3d(stain))) points.push_back(osg::Vec3f(toYUp(osg::Vec3d(stain))));
    }
    if (points.empty()) return;
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_POINTS;
    primitive.material = material;
    primitive.attributes["POSITION"] = builder.addVec3(points, true);
    builder.addNode(name, builder.addMesh(dataset.name + " " + name, {primitive}), parent);
}

void addStains(ModelBuilder& builder, const DatasetRecord& dataset, int material, int parent)
{
    // Draws only the stains without an origin; addOrigins draws the others, so no stain appears
    // twice.
    addStainsOf(builder, dataset, -1, material, "stains", parent);
}

}

// A cross of three lines marking a point, in a material of its own.
void addCross(ModelBuilder& builder, const std::string& name, const osg::Vec3d& point, double halfSize, int material,
              const std::string& meshName, int parent)
{
    const std::vector<osg::Vec3f> ends = crossSegments(point, halfSize);
    // crossSegments gives no ends for a point that is not finite, and the cross is then left out.
    if (ends.empty()) return;
    tinygltf::Primitive primitive;
    // This mode takes the ends two by two, so the six make three separate segments; a strip would
    // join the arms to each other.
    primitive.mode = TINYGLTF_MODE_LINE;
    primitive.material = material;
    primitive.attributes["POSITION"] = builder.addVec3(ends, true);
    builder.addNode(name, builder.addMesh(meshName, {primitive}), parent);
}

// The fit's speed profile as one line strip, the origin at each launch speed held.
void addSpeedProfile(ModelBuilder& builder, const DatasetRecord& dataset, int material, int parent)
{
    std::vector<osg::Vec3f> points;
    // Points that are not finite are skipped, and the strip then runs straight between their
    // neighbours.
    for (const osg::Vec3d& p : dataset.speedProfile)
        if (isFinite(p)) points.push_back(osg::Vec3f(toYUp(p)));
    if (points.size() < 2) return;
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_LINE_STRIP;
    primitive.material = material;
    primitive.attributes["POSITION"] = builder.addVec3(points, true);
    builder.addNode("fit speed profile", builder.addMesh(dataset.name + " fit speed profile", {primitive}), parent);
}

void addEllipsoid(ModelBuilder& builder, const std::string& name, const EllipsoidRecord& ellipsoid,
                  const std::string& meshName, int parent)
{
    // This must come first: ellipsoidMesh needs a drawable ellipsoid, and returning here also
    // avoids a material that nothing uses.
    if (!drawable(ellipsoid)) return;
    const EllipsoidMesh mesh = ellipsoidMesh(ellipsoid);
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    // Each ellipsoid gets its own material because its colour and alpha come from its record.
    primitive.material = builder.addMaterial(meshName, ellipsoid.colour);
    primitive.attributes["POSITION"] = builder.addVec3(mesh.positions, true);
    // Normals carry no bounds; glTF requires those for positions only.
    primitive.attributes["NORMAL"] = builder.addVec3(mesh.normals, false);
    primitive.indices = builder.addIndices(mesh.indices);
    builder.addNode(name, builder.addMesh(meshName, {primitive}), parent);
}

// Where the stains separated into several origins: each origin's stains and
// its 90 % region in its colour ("origin 1 stains", "origin 1 region", ...).
void addOrigins(ModelBuilder& builder, const DatasetRecord& dataset, int parent)
{
    for (size_t k = 0; k < dataset.originRegions.size(); ++k) {
        // Names count from 1 while the index in stainOrigins counts from 0: the stains marked 0
        // become "origin 1 stains".
        const std::string name = "origin " + std::to_string(k + 1);
        const int material = builder.addMaterial(dataset.name + " " + name, colours::originColour(k).colour);
        // The stains use the material made here, whereas the region takes the colour stored in its
        // own record. A region that cannot be drawn does not keep its stains out.
        addStainsOf(builder, dataset, static_cast<int>(k), material, name + " stains", parent);
        addEllipsoid(builder, name + " region", dataset.originRegions[k], dataset.name + " " + name + " region", parent);
    }

} // namespace

bool writeGltf(const std::string& path, const std::vector<DatasetRecord>& datasets, bool binary, std::string& error)
{
    ModelBuilder builder;
    // White, because glTF multiplies the base colour by the vertex colour: each trajectory's own
    // colours come through unchanged.
    const int lineMaterial = builder.addMaterial("trajectory", osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
    const int stainMaterial = builder.addMaterial("stain", colours::kStain);
    const int truthMaterial = builder.addMaterial("true source", colours::kTrueSource);
    const int straightMaterial = builder.addMaterial("straight-line estimate", colours::kStraightLine);
    const int fitMaterial = builder.addMaterial("fit speed profile", colours::kFit);
    // The single root keeps all datasets in one tree; -1 stands for no mesh and no parent.
    const int root = builder.addNode("Gorix", -1, -1);
    for (const DatasetRecord& dataset : datasets) {
        // The dataset's node comes before its contents, which need its index as their parent. It
        // is kept even when nothing below it can be drawn.
        const int node = builder.addNode(dataset.name, -1, root);
        addTrajectories(builder, dataset, lineMaterial, node);
        addStains(builder, dataset, stainMaterial, node);
        if (dataset.hasMarker) addEllipsoid(builder, "origin marker", dataset.marker, dataset.name + " origin marker", node);
        if (dataset.hasRegion) addEllipsoid(builder, "fit region", dataset.region, dataset.name + " fit region", node);
        addOrigins(builder, dataset, node);
        addSpeedProfile(builder, dataset, fitMaterial, node);
        if (dataset.hasTrueSource)
            addCross(builder, "true source", dataset.trueSource, dataset.crossHalfSize, truthMaterial,
                     dataset.name + " true source", node);
        if (dataset.hasStraightLine)
            addCross(builder, "straight-line estimate", dataset.straightLine, dataset.crossHalfSize, straightMaterial,
                     dataset.name + " straight-line estimate", node);
    }
    // Everything must have been added by now, since the check that follows drops the buffer if it
    // is still empty.
    tinygltf::Model& model = builder.model();
    // An empty buffer is not allowed: a scene without data holds no buffer.
    if (model.buffers[0].data.empty()) model.buffers.clear();
    tinygltf::Scene scene;
    scene.name = "Gorix";
    // Only the root is listed; glTF scenes name root nodes and reach the others as children.
    scene.nodes.push_back(root);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    tinygltf::TinyGLTF writer;
    // The two fixed flags embed images and buffers, so the result is one file with no companions.
    // Text output is indented for reading, and `binary` turns that off and selects the binary
    // container.
    if (!writer.WriteGltfSceneToFile(&model, path, true, true, !binary, binary)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace headless
