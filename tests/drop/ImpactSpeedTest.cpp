// The impact speed solved from a stain's width and the drop it came from.
#include "drop/ImpactSpeedSolver.h"

#include <gtest/gtest.h>
#include <osg/Math>

#include <cmath>
#include <string>

namespace {

TEST(DropDiameter, FixedDropFromTheDxfStainValues)
{
    const double diameter = impact::dropDiameter(0.11842, 0.15f);
    EXPECT_NEAR(diameter, 0.0011467, 1e-7);
    EXPECT_NEAR(impact::fixedDropDiameter(), diameter, 1e-15);
}

// The spreading relation at points worked out by hand: with Re = ρ D v / μ,
// We = ρ D v² / σ and P = We / Re^0.4, the spread is
// (Re s)^0.2 √P s^0.8 / (s^0.8 √P + 1.24). For example v = 2 m/s, s = 1,
// D = 1 mm: Re = 422, We = 70.33, P = 6.268, spread = 3.350 · 2.5036 / 3.7436.
TEST(SpreadRatio, MatchesTheRelationAtHandWorkedPoints)
{
    struct Case {
        double speed;        // m/s
        double alphaDegrees;
        double diameter;     // m
        double spread;       // stain width / drop diameter
    };
    const Case cases[] = {{2.0, 90.0, 0.001, 2.2403840978008733},
                          {6.0, 60.0, 0.0011467, 3.4118834210892928},
                          {12.0, 30.0, 0.002, 4.107673948185275}};
    for (const Case& c : cases) {
        const double s = std::sin(c.alphaDegrees * osg::PI / 180.0);
        EXPECT_NEAR(impact::spreadRatio(c.speed, s, c.diameter, 1055.0, 0.005, 0.06), c.spread, 1e-9 * c.spread)
            << c.speed << " m/s at " << c.alphaDegrees << " degrees";
        const impact::SpeedSolution solution =
            impact::solveSpreadEquation(s, c.spread * c.diameter, c.diameter, 1055.0, 0.005, 0.06);
        EXPECT_NEAR(solution.speed, c.speed, 1e-5 * c.speed) << "the width of that spread solves back to the speed";
    }
}

// Widths made by the spreading model at a known speed solve back to it.
struct RoundTrip {
    double speed;      // m/s
    double alphaDegrees;
    double diameter;   // m
};

class SpreadRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SpreadRoundTrip, SolvesBackToTheSpeedInAFewIterations)
{
    const RoundTrip& c = GetParam();
    const double s = std::sin(c.alphaDegrees * osg::PI / 180.0);
    const double width = c.diameter * impact::spreadRatio(c.speed, s, c.diameter, 1055.0, 0.005, 0.06);
    const impact::SpeedSolution solution = impact::solveSpreadEquation(s, width, c.diameter, 1055.0, 0.005, 0.06);
    EXPECT_TRUE(solution.converged);
    EXPECT_NEAR(solution.speed, c.speed, 1e-4 * c.speed);
    EXPECT_LT(solution.iterations, 25);
}

INSTANTIATE_TEST_SUITE_P(Stains, SpreadRoundTrip,
                         ::testing::Values(RoundTrip{1.5, 80.0, 0.0005}, RoundTrip{6.0, 30.0, 0.0011467},
                                           RoundTrip{12.0, 15.0, 0.002}, RoundTrip{21.9, 60.0, 0.0011467},
                                           RoundTrip{0.3, 89.0, 0.001}, RoundTrip{40.0, 5.0, 0.0015}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             // e.g. "Speed21_9At60Degrees": the speed (m/s) and the impact angle.
                             const RoundTrip& c = info.param;
                             const int tenths = static_cast<int>(std::lround(c.speed * 10.0));
                             return "Speed" + std::to_string(tenths / 10) + "_" + std::to_string(tenths % 10) + "At" +
                                    std::to_string(static_cast<int>(c.alphaDegrees)) + "Degrees";
                         });

TEST(SpreadEquation, OneUpdateEvenWhenTheStartIsWithinTolerance)
{
    const double d = 0.001;
    const double width = d * impact::spreadRatio(5.0, 0.5, d, 1055.0, 0.005, 0.06);
    const impact::SpeedSolution solution = impact::solveSpreadEquation(0.5, width, d, 1055.0, 0.005, 0.06);
    EXPECT_EQ(solution.iterations, 1);
    EXPECT_TRUE(solution.converged);
    EXPECT_NEAR(solution.speed, 5.0, 1e-9);
}

TEST(SpreadEquation, GrazingStainHasNoSpeed)
{
    // sin α = 0: no spread at any speed; the iterate is not a number.
    const impact::SpeedSolution solution = impact::solveSpreadEquation(0.0, 0.003, 0.001, 1055.0, 0.005, 0.06);
    EXPECT_FALSE(solution.converged);
    EXPECT_FALSE(std::isfinite(solution.speed));
}

TEST(SpreadEquation, ASolveThatUsesAllItsUpdatesIsNotConverged)
{
    // A negative width is below every spread ratio: each Newton step would
    // cross zero, so every update halves the speed, which stays finite (5 m/s
    // halved a thousand times is about 5e-301) and never meets the width.
    const impact::SpeedSolution solution = impact::solveSpreadEquation(0.5, -0.003, 0.001, 1055.0, 0.005, 0.06);
    EXPECT_EQ(solution.iterations, impact::kMaxIterations);
    EXPECT_EQ(impact::kMaxIterations, 1000);
    EXPECT_TRUE(std::isfinite(solution.speed)) << "the count, not a speed that is not a number, ended the solve";
    EXPECT_GT(solution.speed, 0.0);
    EXPECT_FALSE(solution.converged);
}

} // namespace
