// A drop's trajectory as the plug-in shows it: the stopping rules on its line
// strip, the drops that get no path or no line, the velocities it keeps and
// the line colour it takes (the flight itself on plain values:
// tests/drop/TraceBackTest.cpp).
#include "tests/support/DropBuilders.h"
#include "tests/support/PluginFixture.h"

#include <osg/LineWidth>

#include <cmath>

namespace {

using testsupport::addDrop;
using testsupport::DropRecipe;

// Flies single drops in an otherwise empty dataset and checks the path that ends up in the scene.
// SetUp opens a file without stains, and addDrop then adds a drop from a recipe with its
// trajectory already computed. The tests read the points, lengths, samples and colours the drop
// holds. Later changes to a limit, a flag or a colour are checked after another call of
// updateTrajectory, which applies them.
class TrajectoryTest : public testsupport::PluginFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first because the dataset is opened through it.
        PluginFixture::SetUp();
        dataset = openText("empty.nfi", "");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer without a check of their own.
        ASSERT_NE(dataset, nullptr);
    }
    void setAirResistance(bool on) { plugin->airResistanceButton->setState(on); }

    Gorix* dataset = nullptr;
};







TEST_F(TrajectoryTest, PathStopsAtTheLengthLimitOrBelowTheFloorWithinOneStep)
{
    setAirResistance(true);
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 0.5f);
    recipe.velocity.set(0.0f, 3.0f, -1.0f);
    recipe.lengthLimit = 0.4f;
    Drop* limited = addDrop(*dataset, recipe);
    EXPECT_GE(limited->cumulativeLengths.back(), 0.4f - 1e-4f);
    // The last point but one is still short of the limit, so the path ends at the first point that
    // reaches it and overshoots by less than one step.
    EXPECT_LT(limited->cumulativeLengths[limited->cumulativeLengths.size() - 2], 0.4f);

    // The same recipe with a longer limit, so that the floor ends the path and not the length.
    recipe.lengthLimit = 5.0f;
    Drop* falling = addDrop(*dataset, recipe);
    const osg::Vec3Array& points = *falling->points;
    EXPECT_LT(points.back().z(), dataset->floorHeight) << "the first point below the floor is the last";
    EXPECT_GE(points[points.size() - 2].z(), dataset->floorHeight);
    EXPECT_EQ(falling->drawArrays->getCount(), static_cast<GLsizei>(points.size()));

    // In the scene: the drop's geode holds one geometry, drawn as one line
    // strip over all its points with a colour per point.
    ASSERT_EQ(falling->geode->getNumDrawables(), 1u);
    const osg::Geometry* geometry = falling->geode->getDrawable(0)->asGeometry();
    // The pointers must be the same, not just the contents: the scene draws the very arrays the
    // drop holds, so what an update writes into them is what gets drawn.
    ASSERT_EQ(geometry, falling->geometry);
    ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
    const osg::PrimitiveSet* strip = geometry->getPrimitiveSet(0);
    EXPECT_EQ(strip, falling->drawArrays);
    EXPECT_EQ(strip->getMode(), static_cast<GLenum>(GL_LINE_STRIP));
    EXPECT_EQ(falling->drawArrays->getFirst(), 0);
    EXPECT_EQ(geometry->getVertexArray(), falling->points);
    EXPECT_EQ(geometry->getColorArray(), falling->pointColors);
    // Binding per vertex takes one colour for each point, so the colour array has to keep the
    // length of the path.
    EXPECT_EQ(falling->pointColors->size(), points.size());
    EXPECT_EQ(geometry->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    EXPECT_EQ(falling->geode->getParent(0), dataset->datasetGroup.get());
    const osg::StateSet* state = geometry->getStateSet();
    ASSERT_NE(state, nullptr);
    // The cast gives null when no line width is set, which the next check turns into a failure
    // before the width is read.
    const auto* width = dynamic_cast<const osg::LineWidth*>(state->getAttribute(osg::StateAttribute::LINEWIDTH));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->getWidth(), 2.0f) << "lines two pixels wide";
    // With lighting on, the line would be shaded instead of showing its colours as stored.
    EXPECT_EQ(state->getMode(GL_LIGHTING), osg::StateAttribute::OFF);
}

// Drops whose path is only the stain, or nothing at all.
struct ShortPathCase {
    const char* name;
    osg::Vec3f position;
    osg::Vec3f velocity;
    float lengthLimit;
    bool ignoreUpward;
    // 1 stands for the stain's own point and 0 for a drop that is not drawn at all.
    GLsizei drawCount;
};

class ShortPathTest : public TrajectoryTest, public ::testing::WithParamInterface<ShortPathCase> {};

TEST_P(ShortPathTest, DrawsOnlyWhatItShould)
{
    const ShortPathCase& c = GetParam();
    // The option is set before the drop is added, since addDrop already computes the path.
    plugin->ignoreUpwardButton->setState(c.ignoreUpward);
    DropRecipe recipe;
    recipe.position = c.position;
    recipe.velocity = c.velocity;
    recipe.lengthLimit = c.lengthLimit;
    Drop* drop = addDrop(*dataset, recipe);
    EXPECT_EQ(drop->drawArrays->getCount(), c.drawCount);
    EXPECT_EQ(drop->points->size(), static_cast<size_t>(c.drawCount));
    EXPECT_EQ(drop->geode->getNumDrawables(), 1u) << "the line exists even when it is empty";
}

const float kNaN = std::nanf("");

// A limit of zero or less, a start below the floor, no speed and a NaN speed each leave the
// stain's point. The last row moves upward with z = 1 while such drops are ignored, and loses that
// point as well.
INSTANTIATE_TEST_SUITE_P(
    Drops, ShortPathTest,
    ::testing::Values(ShortPathCase{"zeroLength", {0, 0, 1}, {1, 0, 0}, 0.0f, false, 1},
                      ShortPathCase{"negativeLength", {0, 0, 1}, {1, 0, 0}, -1.0f, false, 1},
                      ShortPathCase{"belowFloor", {0, 0, -0.1f}, {1, 0, 0}, 2.0f, false, 1},
                      ShortPathCase{"atRest", {0, 0, 1}, {0, 0, 0}, 2.0f, false, 1},
                      ShortPathCase{"speedNotANumber", {0, 0, 1}, {kNaN, 0, 0}, 2.0f, false, 1},
                      ShortPathCase{"upwardIgnored", {0, 0, 1}, {0, 1, 1}, 2.0f, true, 0}),
    [](const ::testing::TestParamInfo<ShortPathCase>& info) { return std::string(info.param.name); });


TEST_F(TrajectoryTest, DownwardDropIsDrawnWholeWhileUpwardOnesAreIgnored)
{
    plugin->ignoreUpwardButton->setState(true);
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    // The same option with a downward z of -1, the counterpart of the upwardIgnored row: the sign
    // of z decides.
    recipe.velocity.set(0.0f, 1.0f, -1.0f);
    const Drop* drop = addDrop(*dataset, recipe);
    EXPECT_GT(drop->points->size(), 10u);
    EXPECT_EQ(drop->drawArrays->getCount(), static_cast<GLsizei>(drop->points->size())) << "only upward drops go undrawn";
}


TEST_F(TrajectoryTest, VelocitiesAreRecordedOnlyWhenAsked)
{
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(3.0f, 0.0f, 0.0f);
    Drop* drop = addDrop(*dataset, recipe);
    // The flag is already off here although the samples exist: the first path was recorded, and
    // later ones are not unless the flag is set again.
    EXPECT_FALSE(drop->recordVelocities);
    ASSERT_EQ(drop->pointVelocities->size(), drop->points->size());
    // Held by value, so that it can be compared after the array may have been rewritten.
    const osg::Vec3f recordedLast = drop->pointVelocities->back();

    // A shorter limit gives fewer points, so samples left from the longer path show up as a
    // different count.
    drop->lengthLimit = 0.5f;
    drop->updateTrajectory();
    EXPECT_NE(drop->pointVelocities->size(), drop->points->size()) << "not recording keeps the old samples";
    EXPECT_EQ(drop->pointVelocities->back(), recordedLast);

    drop->recordVelocities = true;
    drop->updateTrajectory();
    EXPECT_EQ(drop->pointVelocities->size(), drop->points->size());
}

TEST_F(TrajectoryTest, LineColourAppliesAtTheNextUpdate)
{
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(3.0f, 0.0f, 0.0f);
    Drop* drop = addDrop(*dataset, recipe);
    EXPECT_EQ(drop->pointColors->front(), osg::Vec4f(1.0f, 0.9f, 1.0f, 1.0f));
    // Setting the button's colour does not touch the drop; its points keep the old colour until
    // updateTrajectory fills the colour array again.
    dataset->lineColorButton->setColor(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(drop->pointColors->front(), osg::Vec4f(1.0f, 0.9f, 1.0f, 1.0f));
    drop->updateTrajectory();
    EXPECT_EQ(drop->pointColors->front(), osg::Vec4f(0.0f, 1.0f, 0.0f, 1.0f));
}

} // namespace
