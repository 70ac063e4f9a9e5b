// The glTF writer on its own: an ellipsoid of any orientation (the fitted
// region) and a sphere come out as closed meshes on their surfaces, facing
// outward, and parts glTF cannot hold are left out.
#include "apps/headless/export/GltfScene.h"
#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A point as glTF holds it (y up) back in the scene's frame (z up).
osg::Vec3d zUp(const osg::Vec3f& p) { return osg::Vec3d(p.x(), -p.z(), p.y()); }

// Copies an accessor's points out of the file's first buffer. It holds only for tightly packed
// triples of floats, as neither the stride nor the component type is looked at here.
std::vector<osg::Vec3f> readVec3(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& accessor = model.accessors.at(index);
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    std::vector<osg::Vec3f> points(accessor.count);
    // The accessor's offset counts from the start of its view, and the view's from the start of
    // the buffer, so both are added. Twelve bytes are three 4-byte floats, the size of one
    // osg::Vec3f: two points copy 24 bytes.
    std::memcpy(points.data(), &model.buffers.at(0).data[view.byteOffset + accessor.byteOffset], accessor.count * 12);
    return points;
}

// Works as readVec3 does, for single 32-bit numbers. A file with 16-bit indices would be read
// wrongly by the copy below, so the component type is checked first. The check is an EXPECT
// because gtest's ASSERT macros need a function that returns void.
std::vector<unsigned> readIndices(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& accessor = model.accessors.at(index);
    EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    std::vector<unsigned> indices(accessor.count);
    std::memcpy(indices.data(), &model.buffers.at(0).data[view.byteOffset + accessor.byteOffset], accessor.count * 4);
    return indices;
}

// Gives the index of the first node with that name, or -1. The tests read a negative result as
// "this part was left out".
int nodeNamed(const tinygltf::Model& model, const std::string& name)
{
    for (size_t k = 0; k < model.nodes.size(); ++k)
        if (model.nodes[k].name == name) return static_cast<int>(k);
    return -1;
}

// The mesh of the node "fit region"; null when there is none.
const tinygltf::Primitive* fitRegionMesh(const tinygltf::Model& model)
{
    const int node = nodeNamed(model, "fit region");
    if (node < 0) return nullptr;
    // The pointer goes into the model, so the model must outlive it. A node without a mesh holds
    // -1, which at() turns into an exception rather than a read out of bounds.
    return &model.meshes.at(model.nodes[node].mesh).primitives.at(0);
}

class GltfSceneTest : public ::testing::Test {
protected:
    // Writes the datasets with the project's writer and reads the file back with tinygltf, so the
    // tests judge what another reader sees. A failed step marks the test as failed, yet the model
    // is still returned, perhaps empty; callers therefore check that a part is there before they
    // use it.
    tinygltf::Model writeAndRead(const std::vector<headless::DatasetRecord>& datasets)
    {
        std::string error;
        EXPECT_TRUE(headless::writeGltf(scratch.pathOf("scene.gltf"), datasets, false, error)) << error;
        tinygltf::Model model;
        std::string warning;
        tinygltf::TinyGLTF reader;
        EXPECT_TRUE(reader.LoadASCIIFromFile(&model, &error, &warning, scratch.pathOf("scene.gltf"))) << error;
        return model;
    }
    // gtest builds a new fixture object for each test, so no test reads a scene.gltf through
    // another test's ScratchDirectory object.
    testsupport::ScratchDirectory scratch;
};

// A fitted region with three unequal axes turned 30 degrees about z, then
// left-handed, to try the winding.
headless::DatasetRecord datasetWithTurnedRegion()
{
    headless::DatasetRecord dataset;
    dataset.name = "wall.nfix";
    dataset.hasRegion = true;
    headless::EllipsoidRecord& region = dataset.region;
    region.centre = osg::Vec3d(0.9, 0.8, 1.1);
    // The angle is π/6 in radians, so c is about 0.866 and s is 0.5.
    const double c = std::cos(0.5235987755982988);
    const double s = std::sin(0.5235987755982988);
    region.axes[0] = osg::Vec3d(c, s, 0.0);
    region.axes[1] = osg::Vec3d(-s, c, 0.0);
    // The first two axes cross to (0, 0, 1). With the third pointing down the frame is a mirrored
    // one, and triangles wound as for a right-handed frame would come out facing inward.
    region.axes[2] = osg::Vec3d(0.0, 0.0, -1.0);
    // Three different lengths make a swap of two axes visible, and away from the axes' ends they
    // make the normal differ from the direction to the centre, which a sphere would hide.
    region.semiAxes[0] = 0.05;
    region.semiAxes[1] = 0.1;
    region.semiAxes[2] = 0.2;
    region.colour = osg::Vec4f(0.2f, 0.6f, 1.0f, 0.3f);
    return dataset;
}

TEST_F(GltfSceneTest, TurnedEllipsoidLiesOnItsSurfaceAndFacesOutward)
{
    const headless::DatasetRecord dataset = datasetWithTurnedRegion();
    const headless::EllipsoidRecord& region = dataset.region;
    const tinygltf::Model model = writeAndRead({dataset});
    const tinygltf::Primitive* regionMesh = fitRegionMesh(model);
    ASSERT_NE(regionMesh, nullptr);
    const tinygltf::Primitive& mesh = *regionMesh;
    const std::vector<osg::Vec3f> positions = readVec3(model, mesh.attributes.at("POSITION"));
    ASSERT_EQ(positions.size(), static_cast<size_t>(headless::ellipsoidVertexCount()));
    for (const osg::Vec3f& vertex : positions) {
        const osg::Vec3d offset = zUp(vertex) - region.centre;
        double level = 0.0;
        // Between two vectors * is the dot product, so each term is the offset along one axis in
        // units of that semi-axis. The tip at centre + 0.1·axes[1] gives 0 + 1 + 0 = 1, as does
        // every other point of the surface.
        for (int k = 0; k < 3; ++k) level += std::pow(offset * region.axes[k] / region.semiAxes[k], 2.0);
        // The file holds floats, whose step near 1 is about 1.2e-7. Divided by the smallest
        // semi-axis, 0.05, and doubled by the square, that is about 5e-6, well inside the
        // tolerance.
        ASSERT_NEAR(level, 1.0, 1e-4) << "a vertex off the ellipsoid";
    }
    // Every triangle's normal by its winding points away from the centre.
    const std::vector<unsigned> indices = readIndices(model, mesh.indices);
    // Whole triangles only; the loop below relies on this when it reads t + 1 and t + 2.
    ASSERT_EQ(indices.size() % 3, 0u);
    for (size_t t = 0; t < indices.size(); t += 3) {
        const osg::Vec3d a = zUp(positions[indices[t]]);
        const osg::Vec3d b = zUp(positions[indices[t + 1]]);
        const osg::Vec3d d = zUp(positions[indices[t + 2]]);
        // Here ^ is the cross product, and its direction follows the order of the corners. zUp is
        // a pure rotation, so going back to the scene's frame does not reverse the winding.
        const osg::Vec3d facing = (b - a) ^ (d - a);
        // The triangle's middle less the centre points outward on a convex body. The strict
        // comparison also refuses a triangle without area, whose cross product is zero.
        ASSERT_GT(facing * ((a + b + d) / 3.0 - region.centre), 0.0) << "triangle " << t / 3 << " faces inward";
    }
    // The region's colour has an alpha of 0.3, which glTF ignores unless the material asks for
    // blending.
    EXPECT_EQ(model.materials.at(mesh.material).alphaMode, "BLEND");
}

TEST_F(GltfSceneTest, EveryNormalOfTheTurnedEllipsoidIsPerpendicularToItsSurface)
{
    const headless::DatasetRecord dataset = datasetWithTurnedRegion();
    const headless::EllipsoidRecord& region = dataset.region;
    const tinygltf::Model model = writeAndRead({dataset});
    const tinygltf::Primitive* regionMesh = fitRegionMesh(model);
    ASSERT_NE(regionMesh, nullptr);
    const tinygltf::Primitive& mesh = *regionMesh;
    const std::vector<osg::Vec3f> positions = readVec3(model, mesh.attributes.at("POSITION"));
    const std::vector<osg::Vec3f> normals = readVec3(model, mesh.attributes.at("NORMAL"));
    ASSERT_EQ(normals.size(), positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        // The surface's outward normal: the gradient of Σ (offset·aₖ / sₖ)².
        const osg::Vec3d offset = zUp(positions[v]) - region.centre;
        // osg's default constructor sets the vector to zero, so the sum can start from it. The
        // gradient's common factor of 2 is dropped, as only the direction is kept.
        osg::Vec3d gradient;
        for (int k = 0; k < 3; ++k)
            gradient += region.axes[k] * (offset * region.axes[k] / (region.semiAxes[k] * region.semiAxes[k]));
        gradient.normalize();
        const osg::Vec3d normal = zUp(normals[v]);
        ASSERT_NEAR(normal.length(), 1.0, 1e-5) << "vertex " << v;
        // For unit vectors the length of the cross product is the sine of the angle between them.
        // It is zero for opposite vectors too, so the sign needs the check that follows.
        ASSERT_NEAR((normal ^ gradient).length(), 0.0, 1e-4) << "vertex " << v << ": the normal leans off the surface's";
        ASSERT_GT(normal * gradient, 0.0) << "vertex " << v << ": the normal points inward";
    }
}

// Puts one good part beside each bad one, so that the test tells leaving out the bad part from
// dropping everything around it.
TEST_F(GltfSceneTest, PartsGltfCannotHoldAreLeftOut)
{
    headless::DatasetRecord dataset;
    dataset.name = "odd.nfi";
    headless::TrajectoryRecord onePoint;
    // A single point makes no line.
    onePoint.points = {osg::Vec3f(0.0f, 0.2f, 1.2f)};
    onePoint.colours = {osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f)};
    headless::TrajectoryRecord notFinite;
    // One bad point spoils the whole trajectory, although its other point is finite. JSON has no
    // way to write NaN or infinity as a number.
    notFinite.points = {osg::Vec3f(0.0f, 0.2f, 1.2f), osg::Vec3f(NAN, 0.2f, 1.2f)};
    notFinite.colours = {osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f), osg::Vec4f(1.0f, 1.0f, 1.0f, 1.0f)};
    headless::TrajectoryRecord good;
    good.points = {osg::Vec3f(0.0f, 0.2f, 1.2f), osg::Vec3f(0.1f, 0.2f, 1.21f)};
    good.colours = notFinite.colours;
    dataset.trajectories = {onePoint, notFinite, good};
    // Stains are separate points, so here only the infinite one goes: the "stains" node stays and
    // its accessor counts 1.
    dataset.stains = {osg::Vec3f(0.0f, 0.2f, 1.2f), osg::Vec3f(INFINITY, 0.0f, 0.0f)};
    dataset.hasMarker = true; // radius 0: no mesh
    dataset.marker.centre = osg::Vec3d(1.0, 0.2, 1.2);

    const tinygltf::Model model = writeAndRead({dataset});
    const int trajectories = nodeNamed(model, "trajectories");
    ASSERT_GE(trajectories, 0);
    EXPECT_EQ(model.meshes.at(model.nodes[trajectories].mesh).primitives.size(), 1u) << "only the good line";
    const int stains = nodeNamed(model, "stains");
    ASSERT_GE(stains, 0);
    EXPECT_EQ(model.accessors.at(model.meshes.at(model.nodes[stains].mesh).primitives.at(0).attributes.at("POSITION")).count,
              1u);
    EXPECT_LT(nodeNamed(model, "origin marker"), 0) << "a sphere of no size";
    // The dataset keeps its own node, named after the file, whatever was left out beneath it.
    EXPECT_GE(nodeNamed(model, "odd.nfi"), 0);
}

TEST_F(GltfSceneTest, NoDatasetsGiveAnEmptyButReadableScene)
{
    const tinygltf::Model model = writeAndRead({});
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.nodes.at(model.scenes[0].nodes.at(0)).name, "Gorix");
    // glTF does not allow a buffer of zero bytes, so a scene without geometry must have no buffer
    // at all. The root node is still written.
    EXPECT_TRUE(model.buffers.empty());
}

} // namespace
