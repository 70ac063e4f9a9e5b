// velmora-headless --scene: the objects root written to a scene file, read
// back as a scene viewer reads it, shows every drop's line and every
// dataset's origin marker; the glTF and OBJ files that other 3-D tools open,
// read back with their own readers, hold the same points.
#include "tests/support/HeadlessRun.h"
#include "sim/PatternSimulator.h"
#include "tests/support/ScratchDirectory.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/ReadFile>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::runHeadless;

// What the scene file shows of one dataset's group.
struct DatasetNodes {
    // The three members are plain pointers into the scene graph and own nothing, so the ref_ptr
    // holding the scene's root must outlive this struct.
    std::vector<const osg::Geometry*> lines;          // one per drop, in order
    const osg::MatrixTransform* marker = nullptr;     // the origin marker's transform
    const osg::Sphere* sphere = nullptr;              // its sphere
};

// The dataset groups below the objects root: the groups that hold nodes
// (the plug-in's own group of that name stays empty).
std::vector<const osg::Group*> datasetGroups(const osg::Node& root)
{
    // Child order is kept, because callers pair group d with entry d of the JSON state's
    // "datasets". An empty group of the same name let through here would shift every later pair by
    // one.
    std::vector<const osg::Group*> groups;
    const osg::Group* top = root.asGroup();
    // A root that is no group gives an empty list, which the callers' size check then reports.
    if (!top) return groups;
    for (unsigned k = 0; k < top->getNumChildren(); ++k) {
        const osg::Group* child = top->getChild(k)->asGroup();
        if (child && child->getName() == "Gorix_Trajectories" && child->getNumChildren() > 0) groups.push_back(child);
    }
    return groups;
}

// The sphere of a marker: MatrixTransform -> Geode -> ShapeDrawable of an
// osg::Sphere; null when the marker is not built so.
const osg::Sphere* markerSphere(const osg::MatrixTransform& marker)
{
    // Each count is checked before the element is fetched, so a marker built in another way ends
    // as null, not as an access out of range. The caller's ASSERT_NE turns that null into a
    // readable failure.
    if (marker.getNumChildren() != 1) return nullptr;
    const osg::Geode* geode = marker.getChild(0)->asGeode();
    if (!geode || geode->getNumDrawables() != 1) return nullptr;
    const auto* shape = dynamic_cast<const osg::ShapeDrawable*>(geode->getDrawable(0));
    return shape ? dynamic_cast<const osg::Sphere*>(shape->getShape()) : nullptr;
}

// Sorts a group's children by type: a MatrixTransform is taken as the marker, a Geode with exactly
// one Geometry as a drop's line, and other children are passed over. Lines keep child order, so
// lines[k] can be compared with drop k. If there were several transforms, the last would win.
DatasetNodes nodesOf(const osg::Group& group)
{
    DatasetNodes nodes;
    for (unsigned k = 0; k < group.getNumChildren(); ++k) {
        const osg::Node* child = group.getChild(k);
        if (const auto* marker = dynamic_cast<const osg::MatrixTransform*>(child)) {
            nodes.marker = marker;
            nodes.sphere = markerSphere(*marker);
            continue;
        }
        const osg::Geode* geode = child->asGeode();
        if (geode && geode->getNumDrawables() == 1 && geode->getDrawable(0)->asGeometry())
            nodes.lines.push_back(geode->getDrawable(0)->asGeometry());
    }
    return nodes;
}

// GoogleTest builds a new fixture object for each test, so each test has its own scratch
// directory. Tests pass bare file names together with scratch.path() to the run and look for the
// results through scratch.pathOf().
class SceneExportTest : public ::testing::Test {
protected:
    // Simulates a pattern into `name` (format by its ending) in the scratch
    // directory.
    void writePattern(const std::string& name, const stainsim::PatternSettings& pattern)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The test is marked as
        // failed but goes on to its run without the input file.
        const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(pattern);
        ASSERT_FALSE(stains.empty()) << "the simulator gave no stains";
        ASSERT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stains));
    }

    testsupport::ScratchDirectory scratch;
};

// Checks the scene file against the JSON that the same run prints: the number of groups, the
// points per drop, and the marker's place and size.
TEST_F(SceneExportTest, ReadBackSceneHoldsEveryDropsLineAndEveryOriginMarker)
{
    writePattern("wall.nfix", stainsim::oneWallPattern(10, 4));
    writePattern("corner.nfi", stainsim::twoWallPattern(8, 9));

    // One run yields both the JSON on standard output and the scene file, so both describe the
    // same computed state.
    const testsupport::HeadlessResult run = runHeadless({"wall.nfix", "corner.nfi", "--json", "--scene", "scene.osgt"},
                                                        scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json state = nlohmann::json::parse(run.out);
    // This ref_ptr keeps the graph alive for the raw pointers that datasetGroups and nodesOf hand
    // out below.
    const osg::ref_ptr<osg::Node> scene = osgDB::readRefNodeFile(scratch.pathOf("scene.osgt"));
    ASSERT_TRUE(scene.valid()) << "osgDB cannot read the written scene";

    const std::vector<const osg::Group*> groups = datasetGroups(*scene);
    ASSERT_EQ(groups.size(), state["datasets"].size());
    for (size_t d = 0; d < groups.size(); ++d) {
        const nlohmann::json& dataset = state["datasets"][d];
        SCOPED_TRACE(dataset["file"].get<std::string>());
        const DatasetNodes nodes = nodesOf(*groups[d]);

        // Must be an ASSERT: the loop uses the index of a line to look up the drop, so unequal
        // counts would read past the end of the drops.
        ASSERT_EQ(nodes.lines.size(), dataset["drops"].size());
        for (size_t k = 0; k < nodes.lines.size(); ++k) {
            const osg::Geometry& line = *nodes.lines[k];
            const osg::Array* vertices = line.getVertexArray();
            ASSERT_NE(vertices, nullptr) << "drop " << k;
            EXPECT_EQ(vertices->getNumElements(), dataset["drops"][k]["points"].get<unsigned>()) << "drop " << k;
            EXPECT_FALSE(line.getUseDisplayList()) << "drop " << k;
        }

        ASSERT_NE(nodes.marker, nullptr) << "no MatrixTransform in the dataset's group";
        ASSERT_NE(nodes.sphere, nullptr) << "the marker is not Geode -> ShapeDrawable -> Sphere";
        // The radius comes from the sphere and the centre from the translation of the transform
        // above it. Both sides have passed through text, the .osgt file and the JSON, hence a
        // tolerance and not equality.
        EXPECT_NEAR(nodes.sphere->getRadius(), dataset["standardDeviation"].get<double>(), 1e-5);
        const osg::Vec3d centre = nodes.marker->getMatrix().getTrans();
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(centre[axis], dataset["origin"][axis].get<double>(), 1e-5);
    }
}

// --- glTF and OBJ --------------------------------------------------------------

constexpr int kEllipsoidVertices = 2 + 15 * 32; // the marker's mesh: poles and 15 rings of 32

// A scene point (m, z up) as glTF holds it (m, y up).
osg::Vec3f yUp(const osg::Vec3f& p) { return osg::Vec3f(p.x(), p.z(), -p.y()); }

// Narrows to float because the scene's vertices and the glTF values are floats. expectStains
// compares the result for equality, so it relies on the JSON number rounding to the very float
// that was written.
osg::Vec3f jsonPoint(const nlohmann::json& xyz)
{
    return osg::Vec3f(xyz[0].get<float>(), xyz[1].get<float>(), xyz[2].get<float>());
}

// The float elements of a glTF accessor, `width` per element (3: VEC3, 4: VEC4).
std::vector<float> accessorFloats(const tinygltf::Model& model, int index, int width)
{
    // The at() calls matter for missing references, which tinygltf marks with -1: converted to an
    // unsigned index, that throws out_of_range, and GoogleTest reports the exception as a failure.
    const tinygltf::Accessor& accessor = model.accessors.at(index);
    EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    const std::vector<unsigned char>& data = model.buffers.at(view.buffer).data;
    // In glTF a view without a stride is tightly packed, so the step is the element's own size: 12
    // bytes for width 3, 16 for width 4. With width 3, element 2 starts 24 bytes after the two
    // offsets.
    const size_t stride = view.byteStride ? view.byteStride : width * sizeof(float);
    std::vector<float> values(accessor.count * width);
    // Copies bytes with memcpy because the buffer is an unsigned char array with no promise of
    // float alignment. glTF stores floats little-endian and nothing is swapped here, so the host
    // must be little-endian too.
    for (size_t k = 0; k < accessor.count; ++k)
        std::memcpy(&values[k * width], &data[view.byteOffset + accessor.byteOffset + k * stride], width * sizeof(float));
    return values;
}

// Groups the flat values by three: values 0 to 2 make point 0, values 3 to 5 point 1.
std::vector<osg::Vec3f> accessorPoints(const tinygltf::Model& model, int index)
{
    const std::vector<float> values = accessorFloats(model, index, 3);
    std::vector<osg::Vec3f> points;
    // The test is k + 2 < size() because size() - 2 would wrap round to a huge unsigned number for
    // an empty accessor.
    for (size_t k = 0; k + 2 < values.size(); k += 3) points.emplace_back(values[k], values[k + 1], values[k + 2]);
    return points;
}

// The child of glTF node `parent` named `name`; -1 when there is none.
int childNamed(const tinygltf::Model& model, int parent, const std::string& name)
{
    // The first match wins. Callers must test for -1 before they index model.nodes, since
    // operator[] checks nothing.
    for (int child : model.nodes.at(parent).children)
        if (model.nodes.at(child).name == name) return child;
    return -1;
}

// Compares the exported formats with a reference run made in SetUp. Each test then calls
// writeScene for its own format and checks the file that it reads back against `state` and
// `reference`.
class SceneFormatTest : public SceneExportTest {
protected:
    // GoogleTest skips the test body after a fatal failure in SetUp, so the bodies may take
    // `state` and `reference` as filled.
    void SetUp() override
    {
        writePattern("wall.nfix", stainsim::oneWallPattern(10, 4));
        writePattern("corner.nfi", stainsim::twoWallPattern(8, 9));
        // The plug-in's state and its scene as OpenSceneGraph writes it (binary,
        // every float exact): the reference.
        const testsupport::HeadlessResult run =
            runHeadless({"wall.nfix", "corner.nfi", "--json", "--scene", "scene.osgb"}, scratch.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        state = nlohmann::json::parse(run.out);
        reference = osgDB::readRefNodeFile(scratch.pathOf("scene.osgb"));
        ASSERT_TRUE(reference.valid());
    }

    // Writes the scene as `name` with a run like the reference's.
    void writeScene(const std::string& name)
    {
        // The inputs are the same as the reference's and in the same order, so datasets can be
        // matched by index. This is a separate run that computes everything again, so the exact
        // comparisons also need equal input to give equal floats.
        const testsupport::HeadlessResult run = runHeadless({"wall.nfix", "corner.nfi", "--scene", name}, scratch.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("wrote scene " + name), std::string::npos) << run.err;
    }

    // Checks the glTF model against the reference: a node per file, its drops'
    // line strips point for point and colour for colour, its stains and its
    // marker's sphere, all turned to y up.
    void expectModelMatchesTheScene(const tinygltf::Model& model)
    {
        ASSERT_EQ(model.scenes.size(), 1u);
        ASSERT_EQ(model.scenes[0].nodes.size(), 1u);
        const int root = model.scenes[0].nodes[0];
        EXPECT_EQ(model.nodes[root].name, "Gorix");
        const std::vector<const osg::Group*> groups = datasetGroups(*reference);
        // Both counts are settled before the loop, which uses one index d for the glTF nodes, the
        // reference groups and the JSON datasets.
        ASSERT_EQ(model.nodes[root].children.size(), state["datasets"].size());
        ASSERT_EQ(groups.size(), state["datasets"].size());
        for (size_t d = 0; d < groups.size(); ++d) {
            const nlohmann::json& dataset = state["datasets"][d];
            const int node = model.nodes[root].children[d];
            EXPECT_EQ(model.nodes[node].name, dataset["file"].get<std::string>());
            SCOPED_TRACE(model.nodes[node].name);
            // childNamed may return -1, and each helper decides what that means: the first three
            // fail, while expectFitRegion wants it when there is no fit. A fatal failure inside
            // one helper returns only from that helper, so the remaining parts are still checked.
            expectTrajectories(model, childNamed(model, node, "trajectories"), nodesOf(*groups[d]));
            expectStains(model, childNamed(model, node, "stains"), dataset["drops"]);
            expectSphere(model, childNamed(model, node, "origin marker"), jsonPoint(dataset["origin"]),
                         dataset["standardDeviation"].get<float>());
            expectFitRegion(model, childNamed(model, node, "fit region"), dataset["fit"]);
        }
    }

    // Primitive k of the mesh is matched with line k of the reference group, so the order of the
    // strips is checked along with their content.
    void expectTrajectories(const tinygltf::Model& model, int node, const DatasetNodes& scene)
    {
        ASSERT_GE(node, 0) << "no trajectories node";
        const tinygltf::Mesh& mesh = model.meshes.at(model.nodes[node].mesh);
        ASSERT_EQ(mesh.primitives.size(), scene.lines.size()) << "a line strip per drop";
        for (size_t k = 0; k < scene.lines.size(); ++k) {
            const tinygltf::Primitive& strip = mesh.primitives[k];
            EXPECT_EQ(strip.mode, TINYGLTF_MODE_LINE_STRIP);
            // The casts give null when an array is absent or has another element type, and the
            // ASSERT below stops before either is dereferenced.
            const auto* points = dynamic_cast<const osg::Vec3Array*>(scene.lines[k]->getVertexArray());
            const auto* colours = dynamic_cast<const osg::Vec4Array*>(scene.lines[k]->getColorArray());
            ASSERT_TRUE(points && colours) << "drop " << k;
            const std::vector<osg::Vec3f> written = accessorPoints(model, strip.attributes.at("POSITION"));
            const std::vector<float> writtenColours = accessorFloats(model, strip.attributes.at("COLOR_0"), 4);
            ASSERT_EQ(written.size(), points->size()) << "drop " << k;
            // A colour has four floats, so 10 colours make 40 values and the colour of point p
            // starts at value 4 * p.
            ASSERT_EQ(writtenColours.size(), 4 * colours->size()) << "drop " << k;
            for (size_t p = 0; p < points->size(); ++p) {
                // Exact equality is justified: the reference is binary, and yUp only swaps
                // coordinates and flips a sign, neither of which rounds.
                ASSERT_EQ(written[p], yUp((*points)[p])) << "drop " << k << " point " << p;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(writtenColours[4 * p + c], (*colours)[p][c]) << "drop " << k << " point " << p;
            }
        }
    }

    // The stains form a single primitive of points, in the order of the drops in the JSON state.
    void expectStains(const tinygltf::Model& model, int node, const nlohmann::json& drops)
    {
        ASSERT_GE(node, 0) << "no stains node";
        const tinygltf::Primitive& points = model.meshes.at(model.nodes[node].mesh).primitives.at(0);
        EXPECT_EQ(points.mode, TINYGLTF_MODE_POINTS);
        const std::vector<osg::Vec3f> written = accessorPoints(model, points.attributes.at("POSITION"));
        ASSERT_EQ(written.size(), drops.size());
        for (size_t k = 0; k < drops.size(); ++k) EXPECT_EQ(written[k], yUp(jsonPoint(drops[k]["position"]))) << k;
    }

    void expectSphere(const tinygltf::Model& model, int node, const osg::Vec3f& centre, float radius)
    {
        ASSERT_GE(node, 0) << "no origin marker node";
        const tinygltf::Primitive& surface = model.meshes.at(model.nodes[node].mesh).primitives.at(0);
        EXPECT_EQ(surface.mode, TINYGLTF_MODE_TRIANGLES);
        const std::vector<osg::Vec3f> written = accessorPoints(model, surface.attributes.at("POSITION"));
        ASSERT_EQ(written.size(), static_cast<size_t>(kEllipsoidVertices));
        // The tolerance has a fixed part, for rounding in the centre's coordinates that does not
        // shrink with the sphere, and a part that grows with the radius. A radius of 0.05 allows
        // 1e-5 + 5e-6 = 1.5e-5.
        for (const osg::Vec3f& vertex : written) ASSERT_NEAR((vertex - yUp(centre)).length(), radius, 1e-5f + 1e-4f * radius);
        const tinygltf::Material& material = model.materials.at(surface.material);
        EXPECT_EQ(material.alphaMode, "BLEND") << "the marker is translucent";
    }

    // The fit's 90 % ellipsoid: every vertex on it, in its axes; no node without a fit.
    void expectFitRegion(const tinygltf::Model& model, int node, const nlohmann::json& fit)
    {
        // Without a fit the node must be absent, so -1 is the expected result here and the
        // function ends before using it as an index.
        if (fit.is_null()) {
            EXPECT_LT(node, 0) << "a fit region without a fit";
            return;
        }
        ASSERT_GE(node, 0) << "no fit region node";
        const tinygltf::Primitive& surface = model.meshes.at(model.nodes[node].mesh).primitives.at(0);
        const std::vector<osg::Vec3f> written = accessorPoints(model, surface.attributes.at("POSITION"));
        ASSERT_EQ(written.size(), static_cast<size_t>(kEllipsoidVertices));
        const osg::Vec3f centre = yUp(jsonPoint(fit["position"]));
        for (const osg::Vec3f& vertex : written) {
            // Sums the squares of the offset along each axis divided by that semi-axis, which is 1
            // on the ellipsoid's surface. With two semi-axes of 0.02, offsets of 0.012 and 0.016
            // along them give 0.36 + 0.64 = 1.
            double level = 0.0;
            for (int k = 0; k < 3; ++k) {
                // For two osg vectors * is the dot product. It gives the distance along the axis
                // only if the axis has unit length. The axes are turned with yUp like the points,
                // so both are in the same frame.
                const double along = (vertex - centre) * yUp(jsonPoint(fit["axes"][k]));
                level += std::pow(along / fit["semiAxes"][k].get<double>(), 2.0);
            }
            ASSERT_NEAR(level, 1.0, 1e-3) << "a vertex off the fit's ellipsoid";
        }
    }

    // The JSON of the reference run; its "datasets" drive the loops of the tests.
    nlohmann::json state;
    // Owns the reference graph whose nodes the comparison helpers point into.
    osg::ref_ptr<osg::Node> reference;
};

// Writes the same scene in glTF's text and binary forms and puts both through the same comparison.
TEST_F(SceneFormatTest, GltfTextAndBinaryReadBackWithEveryPointInYUp)
{
    writeScene("scene.gltf");
    writeScene("scene.glb");
    tinygltf::TinyGLTF reader;
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "scene.glb" : "scene.gltf");
        // A fresh model for each format, so nothing from the first file can satisfy the checks on
        // the second.
        tinygltf::Model model;
        std::string error;
        std::string warning;
        const bool read = binary ? reader.LoadBinaryFromFile(&model, &error, &warning, scratch.pathOf("scene.glb"))
                                 : reader.LoadASCIIFromFile(&model, &error, &warning, scratch.pathOf("scene.gltf"));
        ASSERT_TRUE(read) << error;
        EXPECT_TRUE(error.empty()) << error;
        // Warnings count as failures too: the file must load without the reader having to overlook
        // anything.
        EXPECT_TRUE(warning.empty()) << warning;
        EXPECT_EQ(model.asset.version, "2.0");
        expectModelMatchesTheScene(model);
    }
}

// An OBJ file's groups: per group name its material, its vertices (in the
// order the elements name them) and its elements by kind ('l', 'p', 'f').
struct ObjGroup {
    std::string material;
    // A vertex appears once for each time an element names it, not once per distinct point: "l 1
    // 2" followed by "l 2 3" gives four entries.
    std::vector<osg::Vec3f> vertices;
    std::map<char, int> elements;
};

// Reads the text in one pass. Vertices are numbered across the whole file, so they go into one
// shared list, while materials and elements go to the group named last. Elements before the first
// "g" line are dropped.
std::map<std::string, ObjGroup> objGroups(const std::string& text)
{
    std::vector<osg::Vec3f> vertices;
    std::map<std::string, ObjGroup> groups;
    // Stays valid while groups are added, because inserting into a std::map does not move its
    // existing entries.
    ObjGroup* current = nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            osg::Vec3f v;
            words >> v.x() >> v.y() >> v.z();
            vertices.push_back(v);
        } else if (kind == "g") {
            std::string name;
            // Reads only up to the next blank, so a group name with a space in it would be cut
            // short and not be found by the test.
            words >> name;
            // A name that comes up again reopens its group, and the new elements are added to the
            // earlier ones.
            current = &groups[name];
        } else if (kind == "usemtl" && current) {
            words >> current->material;
        } else if ((kind == "l" || kind == "p" || kind == "f") && current) {
            ++current->elements[kind[0]];
            // Keeps the part before the first slash and subtracts 1, because OBJ counts from 1:
            // "7//3" names vertices[6]. An index of 0, a negative one, or one beyond the vertices
            // read so far makes at() throw.
            for (std::string index; words >> index;)
                current->vertices.push_back(vertices.at(std::stoul(index.substr(0, index.find('/'))) - 1));
        }
    }
    return groups;
}

TEST_F(SceneFormatTest, ObjNamesEachFilesPartsAndKeepsItsStainsLinesRegionsAndCrosses)
{
    writeScene("scene.obj");
    ASSERT_TRUE(osgDB::readRefNodeFile(scratch.pathOf("scene.obj")).valid()) << "another reader opens the file";
    const std::map<std::string, ObjGroup> groups = objGroups(testsupport::readFile(scratch.pathOf("scene.obj")));
    for (const nlohmann::json& dataset : state["datasets"]) {
        const std::string file = dataset["file"].get<std::string>();
        SCOPED_TRACE(file);
        // Gives null for a part that the file lacks, so each result is checked before use, or, for
        // the fit region, is itself the thing tested.
        auto group = [&](const char* part) -> const ObjGroup* {
            const auto found = groups.find(file + "/" + part);
            return found == groups.end() ? nullptr : &found->second;
        };
        // A line per drop of two points or more, its first point the stain turned to y up.
        const ObjGroup* lines = group("trajectories");
        ASSERT_NE(lines, nullptr);
        const ObjGroup* stains = group("stains");
        ASSERT_NE(stains, nullptr);
        EXPECT_EQ(stains->material, "stain");
        // One "p" element lists all the stains, which is why the group's vertex count below equals
        // the number of drops. at() throws if the group has no such element.
        ASSERT_EQ(stains->elements.at('p'), 1);
        ASSERT_EQ(stains->vertices.size(), dataset["drops"].size()) << "a point per stain";
        int drawn = 0;
        for (size_t k = 0; k < dataset["drops"].size(); ++k) {
            EXPECT_LT((stains->vertices[k] - yUp(jsonPoint(dataset["drops"][k]["position"]))).length(), 1e-6f) << k;
            // A line needs two points, so shorter drops are left out of the count: drops with 40,
            // 1 and 12 points give 2 lines.
            if (dataset["drops"][k]["points"].get<int>() >= 2) ++drawn;
        }
        EXPECT_EQ(lines->elements.at('l'), drawn);
        const ObjGroup* marker = group("origin_marker");
        ASSERT_NE(marker, nullptr);
        for (const osg::Vec3f& vertex : marker->vertices)
            ASSERT_NEAR((vertex - yUp(jsonPoint(dataset["origin"]))).length(), dataset["standardDeviation"].get<float>(),
                        1e-4f);
        // The group must be there exactly when the state holds a fit; either one without the other
        // fails.
        EXPECT_EQ(group("fit_region") != nullptr, dataset["fit"].is_object());
        const ObjGroup* straight = group("straight-line_estimate");
        ASSERT_NE(straight, nullptr);
        EXPECT_EQ(straight->elements.at('l'), 3) << "a cross of three lines";
        // Starts at zero and adds a sixth of each end: three lines have six ends, and opposite
        // ends cancel around the centre, so the sum is the centre of the cross.
        osg::Vec3f middle;
        for (const osg::Vec3f& end : straight->vertices) middle += end / 6.0f;
        EXPECT_LT((middle - yUp(jsonPoint(dataset["straightLine"]["position"]))).length(), 1e-5f);
    }
    const std::string mtl = testsupport::readFile(scratch.pathOf("scene.mtl"));
    // OBJ readers differ in whether they take opacity from d or transparency from Tr, so the two
    // must agree: 1 - 0.35 = 0.65. The search is for exact text, so the order of the lines and the
    // number format count as well.
    EXPECT_NE(mtl.find("newmtl fit_region\nKd 0.15 0.55 1\nKa 0 0 0\nd 0.35\nTr 0.65\n"), std::string::npos)
        << "a transparency both kinds of reader honour:\n" << mtl;
}

// A failed scene file must not cost the user the results: the run ends with code 2 and names the
// path on standard error, yet still prints the estimate.
TEST_F(SceneExportTest, UnwritableSceneIsReportedAndTheLabelLinesStillPrint)
{
    writePattern("wall.nfix", stainsim::oneWallPattern(6, 2));

    const testsupport::HeadlessResult run =
        runHeadless({"wall.nfix", "--scene", "no-such-directory/scene.osgt"}, scratch.path());

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot write the scene to no-such-directory/scene.osgt"), std::string::npos) << run.err;
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the file's label line.
    EXPECT_EQ(run.out.rfind("wall.nfix: Origin: ", 0), 0u) << run.out;
}

} // namespace
