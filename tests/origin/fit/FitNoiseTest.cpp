// The noise the origin fit gives each drop's start values: the surface a
// stain lies on, found again from its recorded angles, and the covariance of
// the direction and speed changes.
#include "origin/fit/FitNoise.h"
#include "sim/PatternSimulator.h"

#include <gtest/gtest.h>
#include <osg/Math>

#include <cmath>

namespace {

const double kDegree = osg::PI / 180.0;

// Takes simulated stains whose surface is known and asks for the normal from the back-flight
// direction and the two recorded angles alone, then compares it with the normal of the surface the
// simulator put the stain on.
TEST(FitNoiseTest, TheSurfaceOfEveryWallAndFloorStainIsFoundFromItsAngles)
{
    for (const stainsim::PatternSettings& pattern :
         {stainsim::twoWallPattern(30, 3), stainsim::wallAndFloorPattern(30, 4)}) {
        int floors = 0;
        for (const stainsim::Stain& stain : stainsim::simulatePattern(pattern)) {
            const osg::Vec3d d = stainsim::backFlightDirection(stain);
            osg::Vec3d normal;
            ASSERT_TRUE(originfit::stainSurfaceNormal(d, stain.alphaDegrees * kDegree, stain.betaDegrees * kDegree, normal));
            EXPECT_LT((normal - pattern.surfaces[static_cast<size_t>(stain.surface)].normal).length(), 1e-9)
                << "stain at " << stain.position.x() << " " << stain.position.y() << " " << stain.position.z();
            // The * of two osg vectors is their dot product: α is measured from the surface, so a
            // unit direction leaves it with the component sin α, 0.5 at 30°.
            EXPECT_NEAR(d * normal, std::sin(stain.alphaDegrees * kDegree), 1e-9);
            floors += stain.onFloor ? 1 : 0;
        }
        // Only a pattern whose second surface faces up must yield floor stains; without this check
        // the loop could pass on wall stains alone.
        if (pattern.surfaces.size() == 2 && pattern.surfaces[1].normal.z() > 0.5) {
            EXPECT_GT(floors, 0) << "the floor frame is tried";
        }
    }
    osg::Vec3d normal;
    // Straight up fits neither kind of surface: on a floor the component along the normal would be
    // 1, not sin 30° = 0.5, and on a wall β = 0 points the direction downward, as in wallStain.
    EXPECT_FALSE(originfit::stainSurfaceNormal(osg::Vec3d(0.0, 0.0, 1.0), 30.0 * kDegree, 0.0, normal))
        << "a direction that no frame of these angles gives";
}

// A stain on the wall x = 0 with fixed drop values, so that only α and the presence of a stain
// size vary between cases.
originfit::StainNoiseInput wallStain(double alphaDegrees, bool hasStainSize)
{
    originfit::StainNoiseInput stain;
    const double alpha = alphaDegrees * kDegree;
    stain.direction = osg::Vec3d(std::sin(alpha), 0.0, -std::cos(alpha)); // wall x = 0, β = 0
    stain.hasAngles = true;
    stain.impactAngle = alpha;
    stain.directionAngle = 0.0;
    stain.hasStainSize = hasStainSize;
    stain.impactSpeed = 5.0;
    stain.diameter = 0.0015;
    stain.density = 1055.0;
    stain.viscosity = 0.005;
    stain.surfaceTension = 0.06;
    return stain;
}

TEST(FitNoiseTest, TheCovarianceCarriesTheAngleAndWidthNoiseIntoDirectionAndSpeed)
{
    originfit::FitNoise noise;
    noise.angle = 2.0 * kDegree;
    noise.width = 0.05;
    // The floors are standard deviations; squared, they add to the other variances.
    const double floorAngle = originfit::kAngleNoiseFloor * originfit::kAngleNoiseFloor;
    const double floorSpeed = originfit::kLogSpeedNoiseFloor * originfit::kLogSpeedNoiseFloor;
    for (double alphaDegrees : {20.0, 45.0, 80.0}) {
        SCOPED_TRACE(alphaDegrees);
        const originfit::StainNoiseInput stain = wallStain(alphaDegrees, true);
        const originfit::Matrix3 c = originfit::startValueCovariance(stain, noise);
        const double alpha = alphaDegrees * kDegree;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.m[i][j], c.m[j][i], 1e-15);
        // α turns the direction by a full angle, β by cos α of one.
        const double angleVariance = noise.angle * noise.angle;
        // The sum of the two direction variances does not depend on how the two axes across the
        // flight are turned, so the test need not know that choice. At 45° the angle variance
        // counts 1 + 0.5 = 1.5 times.
        EXPECT_NEAR(c.m[0][0] + c.m[1][1], angleVariance * (1.0 + std::cos(alpha) * std::cos(alpha)) + 2.0 * floorAngle,
                    1e-12);
        // The speed follows the width through the spreading model's slope and α through cot α.
        const double slope = 1.0 - 0.8 * originfit::spreadSaturation(stain);
        // A saturation of 0.5 would give a slope of 0.6 and turn the width variance 0.0025 into
        // about 0.0069. The factor cot² α is about 7.5 at 20° but 0.03 at 80°, so the angle noise
        // matters to the speed mainly for grazing impacts.
        const double speedVariance = noise.width * noise.width / (slope * slope) +
                                     angleVariance / (std::tan(alpha) * std::tan(alpha)) + floorSpeed;
        EXPECT_NEAR(c.m[2][2], speedVariance, 1e-12);
        originfit::Matrix3 inverse;
        EXPECT_TRUE(originfit::invert(c, inverse)) << "positive definite";
    }

    // Without a stain size neither width nor α enters the speed, so its covariance with the
    // direction vanishes too.
    const originfit::Matrix3 held = originfit::startValueCovariance(wallStain(45.0, false), noise);
    EXPECT_DOUBLE_EQ(held.m[2][2], floorSpeed) << "a speed not solved from a stain carries only the floor";
    EXPECT_DOUBLE_EQ(held.m[0][2], 0.0);

    // With no angles there is no α or β to tell apart, so both direction axes take the full angle
    // variance, without the cos α share.
    originfit::StainNoiseInput line = wallStain(45.0, false);
    line.hasAngles = false; // a DXF line: the same noise in every direction
    const originfit::Matrix3 isotropic = originfit::startValueCovariance(line, noise);
    EXPECT_DOUBLE_EQ(isotropic.m[0][0], noise.angle * noise.angle + floorAngle);
    EXPECT_DOUBLE_EQ(isotropic.m[1][1], noise.angle * noise.angle + floorAngle);
    EXPECT_DOUBLE_EQ(isotropic.m[0][1], 0.0);
}

} // namespace
