// velmora-headless --scene: the objects root written to a scene file, read
// back as a scene viewer reads it, shows every drop's line and every
// dataset's origin marker.
#include "tests/support/HeadlessRun.h"
#include "tools/stainsim/PatternSimulator.h"
#include "tests/support/PluginFixture.h"
#include "tools/stainsim/StainFileWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgDB/ReadFile>

#include <string>
#include <vector>

namespace {

using testsupport::runHeadless;

// What the scene file shows of one dataset's group.
struct DatasetNodes {
    std::vector<const osg::Geometry*> lines;          // one per drop, in order
    const osg::MatrixTransform* marker = nullptr;     // the origin marker's transform
    const osg::Sphere* sphere = nullptr;              // its sphere
};

// The dataset groups below the objects root: the groups that hold nodes
// (the plug-in's own group of that name stays empty).
std::vector<const osg::Group*> datasetGroups(const osg::Node& root)
{
    std::vector<const osg::Group*> groups;
    const osg::Group* top = root.asGroup();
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
    if (marker.getNumChildren() != 1) return nullptr;
    const osg::Geode* geode = marker.getChild(0)->asGeode();
    if (!geode || geode->getNumDrawables() != 1) return nullptr;
    const auto* shape = dynamic_cast<const osg::ShapeDrawable*>(geode->getDrawable(0));
    return shape ? dynamic_cast<const osg::Sphere*>(shape->getShape()) : nullptr;
}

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

class SceneExportTest : public ::testing::Test {
protected:
    // Simulates a pattern into `name` (format by its ending) in the scratch
    // directory.
    void writePattern(const std::string& name, const stainsim::PatternSpec& pattern)
    {
        const std::vector<stainsim::Stain> stains = stainsim::simulatePattern(pattern);
        ASSERT_FALSE(stains.empty()) << "the simulator gave no stains";
        ASSERT_TRUE(stainsim::writeStainFile(scratch.pathOf(name), stains));
    }

    testsupport::ScratchDirectory scratch;
};

TEST_F(SceneExportTest, ReadBackSceneHoldsEveryDropsLineAndEveryOriginMarker)
{
    writePattern("wall.nfix", stainsim::oneWallPattern(10, 4));
    writePattern("corner.nfi", stainsim::twoWallPattern(8, 9));

    const testsupport::HeadlessResult run = runHeadless({"wall.nfix", "corner.nfi", "--json", "--scene", "scene.osgt"},
                                                        scratch.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json state = nlohmann::json::parse(run.out);
    const osg::ref_ptr<osg::Node> scene = osgDB::readRefNodeFile(scratch.pathOf("scene.osgt"));
    ASSERT_TRUE(scene.valid()) << "osgDB cannot read the written scene";

    const std::vector<const osg::Group*> groups = datasetGroups(*scene);
    ASSERT_EQ(groups.size(), state["datasets"].size());
    for (size_t d = 0; d < groups.size(); ++d) {
        const nlohmann::json& dataset = state["datasets"][d];
        SCOPED_TRACE(dataset["file"].get<std::string>());
        const DatasetNodes nodes = nodesOf(*groups[d]);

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
        EXPECT_NEAR(nodes.sphere->getRadius(), dataset["standardDeviation"].get<double>(), 1e-5);
        const osg::Vec3d centre = nodes.marker->getMatrix().getTrans();
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(centre[axis], dataset["origin"][axis].get<double>(), 1e-5);
    }
}

TEST_F(SceneExportTest, UnwritableSceneIsReportedAndTheLabelLinesStillPrint)
{
    writePattern("wall.nfix", stainsim::oneWallPattern(6, 2));

    const testsupport::HeadlessResult run =
        runHeadless({"wall.nfix", "--scene", "no-such-directory/scene.osgt"}, scratch.path());

    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot write the scene to no-such-directory/scene.osgt"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind("wall.nfix: Origin: ", 0), 0u) << run.out;
}

} // namespace
