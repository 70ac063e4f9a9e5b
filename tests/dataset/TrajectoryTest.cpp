// The back-traced flight: Euler steps against the closed form, the break-up
// cap, the stopping rules and the drops that get no path.
#include "tests/support/DropBuilders.h"
#include "drop/FlightPhysics.h"
#include "drop/ImpactSpeedSolver.h"
#include "tests/support/PluginFixture.h"

#include <osg/LineWidth>

#include <cmath>

namespace {

using testsupport::addDrop;
using testsupport::DropRecipe;

class TrajectoryTest : public testsupport::PluginFixture {
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        dataset = openText("empty.nfi", "");
        ASSERT_NE(dataset, nullptr);
    }
    void setAirResistance(bool on) { plugin->airResistanceButton->setState(on); }

    Gorix* dataset = nullptr;
};

// Without drag the Euler scheme (velocity first) has a closed form after n
// steps: z_n = z0 + n dt vz0 - g dt² n (n + 1) / 2, and x grows by vx dt a step.
TEST_F(TrajectoryTest, FreeFallMatchesTheClosedFormAndConvergesWithTheStep)
{
    setAirResistance(false);
    double previousError = 0.0;
    for (float speed : {2.0f, 8.0f}) { // dt = 0.01 m / speed: two step sizes
        DropRecipe recipe;
        recipe.position.set(0.0f, 0.0f, 1.0f);
        recipe.velocity = osg::Vec3f(0.6f, 0.0f, 0.8f) * speed;
        recipe.lengthLimit = 1.0f;
        Drop* drop = addDrop(*dataset, recipe);
        const double dt = static_cast<float>(0.01 / speed);
        const osg::Vec3Array& points = *drop->points;
        ASSERT_GT(points.size(), 10u);
        double worstEulerError = 0.0;
        double worstContinuousError = 0.0;
        for (size_t n = 1; n < points.size(); ++n) {
            const double t = n * dt;
            const double eulerZ = 1.0 + t * 0.8 * speed - 9.81 * dt * dt * n * (n + 1) / 2.0;
            const double exactZ = 1.0 + t * 0.8 * speed - 9.81 * t * t / 2.0;
            worstEulerError = std::max(worstEulerError, std::fabs(points[n].z() - eulerZ));
            worstContinuousError = std::max(worstContinuousError, std::fabs(points[n].z() - exactZ));
            EXPECT_NEAR(points[n].x(), t * 0.6 * speed, 1e-4) << "horizontal speed must stay constant";
        }
        EXPECT_LT(worstEulerError, 1e-4) << "speed " << speed;
        // The scheme's own error against free fall is first order in dt.
        if (previousError > 0.0) {
            EXPECT_LT(worstContinuousError, previousError);
        }
        previousError = worstContinuousError;
        EXPECT_LT(worstContinuousError, 9.81 * dt * 1.0 / speed + 1e-4);
    }
}

// The drag law from its physics, independent of the constants the flight
// uses: a sphere of diameter D and density ρ with drag coefficient 0.48 in air
// of 1.292 kg/m³ decelerates by ½ ρair Cd (π D²/4) v² / (ρ π D³/6) = C v².
double dragPerSquaredSpeed(double diameter, double density) // 1/m
{
    const double area = 3.141592653589793 * diameter * diameter / 4.0;
    const double mass = density * 3.141592653589793 * diameter * diameter * diameter / 6.0;
    return 0.5 * 1.292 * 0.48 * area / mass;
}

// Falling at the terminal speed sqrt(g / C), drag balances gravity: traced
// back, a drop that hit at that speed from straight above flew at it all along.
TEST_F(TrajectoryTest, DropAtTheTerminalSpeedKeepsItAllTheWayBack)
{
    setAirResistance(true);
    const double c = dragPerSquaredSpeed(impact::fixedDropDiameter(), 1055.0);
    const double terminal = std::sqrt(9.81 / c);
    EXPECT_NEAR(terminal, 5.0513, 1e-3) << "the fixed drop falls at about 5.05 m/s";
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 0.5f);
    recipe.velocity.set(0.0f, 0.0f, static_cast<float>(terminal));
    recipe.lengthLimit = 2.0f;
    Drop* drop = addDrop(*dataset, recipe);
    ASSERT_GT(drop->pointVelocities->size(), 150u);
    for (const osg::Vec3f& v : *drop->pointVelocities) ASSERT_NEAR(v.z(), terminal, 1e-4 * terminal);
    EXPECT_NEAR(drop->points->back().z(), 0.5 + drop->cumulativeLengths.back(), 1e-4) << "a straight vertical path";
}

// Released from rest, a drop under gravity and drag hits at u0 after rising
// back to its release point: traced back, u(t) = vt tanh(a - g t / vt) with
// a = atanh(u0 / vt), and z(t) = z0 + (vt² / g) ln(cosh a / cosh(a - g t / vt)).
TEST_F(TrajectoryTest, FreeFallUnderDragMatchesTheClosedForm)
{
    setAirResistance(true);
    const double terminal = std::sqrt(9.81 / dragPerSquaredSpeed(impact::fixedDropDiameter(), 1055.0));
    const double u0 = 0.6 * terminal;
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 0.5f);
    recipe.velocity.set(0.0f, 0.0f, static_cast<float>(u0));
    Drop* drop = addDrop(*dataset, recipe);
    const double dt = static_cast<float>(0.01 / static_cast<float>(u0));
    const double a = std::atanh(u0 / terminal);
    const osg::Vec3Array& points = *drop->points;
    const osg::Vec3Array& velocities = *drop->pointVelocities;
    int compared = 0;
    for (size_t n = 0; n < points.size(); ++n) {
        const double t = static_cast<double>(n) * dt;
        const double phase = a - 9.81 * t / terminal;
        if (phase < 0.1) break; // near the release point the speed is all but gone
        const double speed = terminal * std::tanh(phase);
        const double height = 0.5 + terminal * terminal / 9.81 * std::log(std::cosh(a) / std::cosh(phase));
        // The Euler steps' own error at this step (3.3 ms) stays below 0.01 m/s
        // and 4 mm; a drag 14 % off misses by 0.07 m/s and 2 cm.
        EXPECT_NEAR(velocities[n].z(), speed, 0.015) << "point " << n;
        EXPECT_NEAR(points[n].z(), height, 0.006) << "point " << n;
        ++compared;
    }
    EXPECT_GT(compared, 50);
}

TEST_F(TrajectoryTest, AirDragAddsSpeedGoingBackInTime)
{
    setAirResistance(true);
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(4.0f, 0.0f, 0.0f);
    Drop* drop = addDrop(*dataset, recipe);
    const osg::Vec3Array& velocities = *drop->pointVelocities;
    ASSERT_GT(velocities.size(), 10u);
    EXPECT_GT(velocities.back().x(), velocities.front().x()) << "drag acts along the flight backwards in time";
    for (size_t k = 1; k < velocities.size(); ++k) EXPECT_GE(velocities[k].length(), velocities[k - 1].length() - 1e-5f);
}

TEST_F(TrajectoryTest, SpeedIsCappedAtTheBreakUpSpeedAndColouredRed)
{
    setAirResistance(false);
    const double breakUp = flight::breakUpSpeed(0.06, impact::fixedDropDiameter());
    EXPECT_NEAR(breakUp, 22.05, 0.01);

    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 60.0f);
    recipe.velocity.set(0.0f, 0.0f, -6.0f);
    recipe.lengthLimit = 5.0f;
    dataset->lengthSlider->setValue(5.0f);
    Drop* slow = addDrop(*dataset, recipe);
    for (const osg::Vec4f& color : *slow->pointColors) EXPECT_NE(color, osg::Vec4f(1, 0, 0, 1)) << "6 m/s never reaches break-up in 5 m";

    recipe.velocity.set(0.0f, 0.0f, -30.0f);
    Drop* fast = addDrop(*dataset, recipe);
    EXPECT_EQ(fast->pointColors->front(), osg::Vec4f(1, 0, 0, 1)) << "a start at or above break-up is red";
    for (size_t k = 1; k < fast->pointVelocities->size(); ++k) {
        EXPECT_LE((*fast->pointVelocities)[k].length(), breakUp * (1.0 + 1e-6));
        EXPECT_EQ((*fast->pointColors)[k], osg::Vec4f(1, 0, 0, 1));
    }
}

TEST_F(TrajectoryTest, PathStopsAtTheLengthLimitOrBelowTheFloorWithinOneStep)
{
    setAirResistance(true);
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 0.5f);
    recipe.velocity.set(0.0f, 3.0f, -1.0f);
    recipe.lengthLimit = 0.4f;
    Drop* limited = addDrop(*dataset, recipe);
    EXPECT_GE(limited->cumulativeLengths.back(), 0.4f - 1e-4f);
    EXPECT_LT(limited->cumulativeLengths[limited->cumulativeLengths.size() - 2], 0.4f);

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
    ASSERT_EQ(geometry, falling->geometry);
    ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
    const osg::PrimitiveSet* strip = geometry->getPrimitiveSet(0);
    EXPECT_EQ(strip, falling->drawArrays);
    EXPECT_EQ(strip->getMode(), static_cast<GLenum>(GL_LINE_STRIP));
    EXPECT_EQ(falling->drawArrays->getFirst(), 0);
    EXPECT_EQ(geometry->getVertexArray(), falling->points);
    EXPECT_EQ(geometry->getColorArray(), falling->pointColors);
    EXPECT_EQ(falling->pointColors->size(), points.size());
    EXPECT_EQ(geometry->getColorArray()->getBinding(), osg::Array::BIND_PER_VERTEX);
    EXPECT_EQ(falling->geode->getParent(0), dataset->datasetGroup.get());
    const osg::StateSet* state = geometry->getStateSet();
    ASSERT_NE(state, nullptr);
    const auto* width = dynamic_cast<const osg::LineWidth*>(state->getAttribute(osg::StateAttribute::LINEWIDTH));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->getWidth(), 2.0f) << "lines two pixels wide";
    EXPECT_EQ(state->getMode(GL_LIGHTING), osg::StateAttribute::OFF);
}

// Drops whose path is only the stain, or nothing at all.
struct ShortPathCase {
    const char* name;
    osg::Vec3f position;
    osg::Vec3f velocity;
    float lengthLimit;
    bool ignoreUpward;
    GLsizei drawCount;
};

class ShortPathTest : public TrajectoryTest, public ::testing::WithParamInterface<ShortPathCase> {};

TEST_P(ShortPathTest, DrawsOnlyWhatItShould)
{
    const ShortPathCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(
    Drops, ShortPathTest,
    ::testing::Values(ShortPathCase{"zeroLength", {0, 0, 1}, {1, 0, 0}, 0.0f, false, 1},
                      ShortPathCase{"negativeLength", {0, 0, 1}, {1, 0, 0}, -1.0f, false, 1},
                      ShortPathCase{"belowFloor", {0, 0, -0.1f}, {1, 0, 0}, 2.0f, false, 1},
                      ShortPathCase{"atRest", {0, 0, 1}, {0, 0, 0}, 2.0f, false, 1},
                      ShortPathCase{"speedNotANumber", {0, 0, 1}, {kNaN, 0, 0}, 2.0f, false, 1},
                      ShortPathCase{"upwardIgnored", {0, 0, 1}, {0, 1, 1}, 2.0f, true, 0}),
    [](const ::testing::TestParamInfo<ShortPathCase>& info) { return std::string(info.param.name); });

TEST_F(TrajectoryTest, UpwardDropHasItsFullPathWhenNotIgnored)
{
    plugin->ignoreUpwardButton->setState(false);
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(0.0f, 1.0f, 1.0f);
    EXPECT_GT(addDrop(*dataset, recipe)->points->size(), 50u);
}

TEST_F(TrajectoryTest, DownwardDropIsDrawnWholeWhileUpwardOnesAreIgnored)
{
    plugin->ignoreUpwardButton->setState(true);
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(0.0f, 1.0f, -1.0f);
    const Drop* drop = addDrop(*dataset, recipe);
    EXPECT_GT(drop->points->size(), 10u);
    EXPECT_EQ(drop->drawArrays->getCount(), static_cast<GLsizei>(drop->points->size())) << "only upward drops go undrawn";
}

TEST_F(TrajectoryTest, HugeStartSpeedEndsAfterAHundredThousandPoints)
{
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(1e9f, 0.0f, 0.0f); // capped to ~22 m/s at a time step made for 1e9 m/s
    recipe.lengthLimit = 5.0f;
    Drop* drop = addDrop(*dataset, recipe);
    EXPECT_EQ(drop->points->size(), 100000u);
}

TEST_F(TrajectoryTest, VelocitiesAreRecordedOnlyWhenAsked)
{
    DropRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(3.0f, 0.0f, 0.0f);
    Drop* drop = addDrop(*dataset, recipe);
    EXPECT_FALSE(drop->recordVelocities);
    ASSERT_EQ(drop->pointVelocities->size(), drop->points->size());
    const osg::Vec3f recordedLast = drop->pointVelocities->back();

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
    dataset->lineColorButton->setColor(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(drop->pointColors->front(), osg::Vec4f(1.0f, 0.9f, 1.0f, 1.0f));
    drop->updateTrajectory();
    EXPECT_EQ(drop->pointColors->front(), osg::Vec4f(0.0f, 1.0f, 0.0f, 1.0f));
}

} // namespace
