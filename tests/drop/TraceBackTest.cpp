// The back-traced flight on plain values: Euler steps against the closed
// form, the drag law, the break-up cap and the point limit. What a drop makes
// of it (its line, its colours, the velocities it keeps) is in
// tests/dataset/TrajectoryTest.cpp.
#include "drop/Flight.h"
#include "drop/FlightPhysics.h"
#include "drop/ImpactSpeedSolver.h"

#include <gtest/gtest.h>
#include <osg/Array>

#include <cmath>
#include <vector>

namespace {

// A trace of the fixed drop (the fluid and drop of a drop made in code,
// tests/support/DropBuilders.h) from a stain above a floor at 0, with the
// defaults of a new dataset and plug-in: a length limit of 2 m, air
// resistance on, upward starts traced, velocities recorded.
struct TraceRecipe {
    osg::Vec3f position;      // m
    osg::Vec3f velocity;      // m/s
    float lengthLimit = 2.0f; // m
    bool airResistance = true;
};

struct Trace {
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
    osg::ref_ptr<osg::Vec3Array> velocities = new osg::Vec3Array;
    std::vector<float> pathSums;
};

Trace traceOf(const TraceRecipe& recipe)
{
    flight::TraceStart start;
    start.position = recipe.position;
    start.velocity = recipe.velocity;
    start.lengthLimit = recipe.lengthLimit;
    start.floorHeight = 0.0f;
    start.airResistance = recipe.airResistance;
    start.ignoreUpward = false;
    start.diameter = impact::fixedDropDiameter();
    start.density = 1055.0;
    start.surfaceTension = 0.06;
    start.lineColor = osg::Vec4f(1.0f, 0.9f, 1.0f, 1.0f);
    start.recordVelocities = true;
    Trace trace;
    EXPECT_TRUE(flight::traceBack(start, *trace.points, *trace.colors, *trace.velocities, trace.pathSums));
    return trace;
}

// Without drag the Euler scheme (velocity first) has a closed form after n
// steps: z_n = z0 + n dt vz0 - g dt² n (n + 1) / 2, and x grows by vx dt a step.
TEST(TraceBack, FreeFallMatchesTheClosedFormAndConvergesWithTheStep)
{
    double previousError = 0.0;
    for (float speed : {2.0f, 8.0f}) { // dt = 0.01 m / speed: two step sizes
        TraceRecipe recipe;
        recipe.airResistance = false;
        recipe.position.set(0.0f, 0.0f, 1.0f);
        recipe.velocity = osg::Vec3f(0.6f, 0.0f, 0.8f) * speed;
        recipe.lengthLimit = 1.0f;
        const Trace drop = traceOf(recipe);
        const double dt = static_cast<float>(0.01 / speed);
        const osg::Vec3Array& points = *drop.points;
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
TEST(TraceBack, DropAtTheTerminalSpeedKeepsItAllTheWayBack)
{
    const double c = dragPerSquaredSpeed(impact::fixedDropDiameter(), 1055.0);
    const double terminal = std::sqrt(9.81 / c);
    EXPECT_NEAR(terminal, 5.0513, 1e-3) << "the fixed drop falls at about 5.05 m/s";
    TraceRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 0.5f);
    recipe.velocity.set(0.0f, 0.0f, static_cast<float>(terminal));
    recipe.lengthLimit = 2.0f;
    const Trace drop = traceOf(recipe);
    ASSERT_GT(drop.velocities->size(), 150u);
    for (const osg::Vec3f& v : *drop.velocities) ASSERT_NEAR(v.z(), terminal, 1e-4 * terminal);
    EXPECT_NEAR(drop.points->back().z(), 0.5 + drop.pathSums.back(), 1e-4) << "a straight vertical path";
}

// Released from rest, a drop under gravity and drag hits at u0 after rising
// back to its release point: traced back, u(t) = vt tanh(a - g t / vt) with
// a = atanh(u0 / vt), and z(t) = z0 + (vt² / g) ln(cosh a / cosh(a - g t / vt)).
TEST(TraceBack, FreeFallUnderDragMatchesTheClosedForm)
{
    const double terminal = std::sqrt(9.81 / dragPerSquaredSpeed(impact::fixedDropDiameter(), 1055.0));
    const double u0 = 0.6 * terminal;
    TraceRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 0.5f);
    recipe.velocity.set(0.0f, 0.0f, static_cast<float>(u0));
    const Trace drop = traceOf(recipe);
    const double dt = static_cast<float>(0.01 / static_cast<float>(u0));
    const double a = std::atanh(u0 / terminal);
    const osg::Vec3Array& points = *drop.points;
    const osg::Vec3Array& velocities = *drop.velocities;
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

TEST(TraceBack, AirDragAddsSpeedGoingBackInTime)
{
    TraceRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(4.0f, 0.0f, 0.0f);
    const Trace drop = traceOf(recipe);
    const osg::Vec3Array& velocities = *drop.velocities;
    ASSERT_GT(velocities.size(), 10u);
    EXPECT_GT(velocities.back().x(), velocities.front().x()) << "drag acts along the flight backwards in time";
    for (size_t k = 1; k < velocities.size(); ++k) EXPECT_GE(velocities[k].length(), velocities[k - 1].length() - 1e-5f);
}

TEST(TraceBack, SpeedIsCappedAtTheBreakUpSpeedAndColouredRed)
{
    const double breakUp = flight::breakUpSpeed(0.06, impact::fixedDropDiameter());
    EXPECT_NEAR(breakUp, 22.05, 0.01);

    TraceRecipe recipe;

    recipe.airResistance = false;
    recipe.position.set(0.0f, 0.0f, 60.0f);
    recipe.velocity.set(0.0f, 0.0f, -6.0f);
    recipe.lengthLimit = 5.0f;
    const Trace slow = traceOf(recipe);
    for (const osg::Vec4f& color : *slow.colors) EXPECT_NE(color, osg::Vec4f(1, 0, 0, 1)) << "6 m/s never reaches break-up in 5 m";

    recipe.velocity.set(0.0f, 0.0f, -30.0f);
    const Trace fast = traceOf(recipe);
    EXPECT_EQ(fast.colors->front(), osg::Vec4f(1, 0, 0, 1)) << "a start at or above break-up is red";
    for (size_t k = 1; k < fast.velocities->size(); ++k) {
        EXPECT_LE((*fast.velocities)[k].length(), breakUp * (1.0 + 1e-6));
        EXPECT_EQ((*fast.colors)[k], osg::Vec4f(1, 0, 0, 1));
    }
}

TEST(TraceBack, UpwardDropHasItsFullPathWhenNotIgnored)
{
    TraceRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(0.0f, 1.0f, 1.0f);
    EXPECT_GT(traceOf(recipe).points->size(), 50u);
}

TEST(TraceBack, HugeStartSpeedEndsAfterAHundredThousandPoints)
{
    TraceRecipe recipe;
    recipe.position.set(0.0f, 0.0f, 1.0f);
    recipe.velocity.set(1e9f, 0.0f, 0.0f); // capped to ~22 m/s at a time step made for 1e9 m/s
    recipe.lengthLimit = 5.0f;
    const Trace drop = traceOf(recipe);
    EXPECT_EQ(drop.points->size(), 100000u);
}

} // namespace
