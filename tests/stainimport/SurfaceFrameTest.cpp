// The frames of the surfaces that stains are measured on, as the --surface
// option gives them.
#include "sim/SurfaceFrame.h"

#include <gtest/gtest.h>

namespace {

using stainsim::SurfaceFrame;

// Compares by the distance between the two points, so one tolerance covers all three components,
// and a failure prints the actual vector.
void expectNear(const osg::Vec3d& actual, const osg::Vec3d& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR((actual - expected).length(), 0.0, tolerance)
        << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ")";
}

TEST(SurfaceFrame, AWallSeenFromTheRoomHasItsNormalPointingIntoIt)
{
    SurfaceFrame wall;
    std::string error;
    ASSERT_TRUE(stainsim::parseSurfaceFrame("north:0,3,0:1,0,0:0,0,1", wall, error)) << error;
    EXPECT_EQ(wall.name, "north");
    // RIGHT x UP is (1,0,0) x (0,0,1) = (0,-1,0): from a wall at y = 3 the normal points back
    // toward smaller y. Swapping the two vectors would turn it round.
    expectNear(stainsim::surfaceNormal(wall), osg::Vec3d(0.0, -1.0, 0.0));
    EXPECT_TRUE(stainsim::isWallFrame(wall));
    EXPECT_FALSE(stainsim::isFloorFrame(wall));
    expectNear(stainsim::pointOnSurface(wall, 0.5, 1.5), osg::Vec3d(0.5, 3.0, 1.5));
    // The inverse of pointOnSurface(): the same two distances along RIGHT and UP must come back.
    const osg::Vec2d back = stainsim::surfaceCoordinates(wall, osg::Vec3d(0.5, 3.0, 1.5));
    EXPECT_DOUBLE_EQ(back.x(), 0.5);
    EXPECT_DOUBLE_EQ(back.y(), 1.5);
}

TEST(SurfaceFrame, TheDirectionOfTravelComesBackFromTheBackFlight)
{
    SurfaceFrame floor;
    std::string error;
    ASSERT_TRUE(stainsim::parseSurfaceFrame("floor:0,0,0:1,0,0:0,1,0", floor, error)) << error;
    EXPECT_TRUE(stainsim::isFloorFrame(floor));
    // A drop falling at 30° onto the floor while moving along +x flew back up toward -x.
    const osg::Vec3d back = stainsim::backFlightOnSurface(floor, 30.0, 0.0);
    // At 30 degrees the unit vector has cos 30 = 0.866 along the surface, against the travel, and
    // sin 30 = 0.5 away from it along the normal.
    expectNear(back, osg::Vec3d(-std::sqrt(3.0) / 2.0, 0.0, 0.5));
    // Angles come back with their sign, and 180 as 180, not -180. The impact angle of 50 must drop
    // out of the result.
    for (double gamma : {-179.0, -90.0, 0.0, 45.0, 135.0, 180.0})
        EXPECT_NEAR(stainsim::travelAngleOnSurface(floor, stainsim::backFlightOnSurface(floor, 50.0, gamma)), gamma, 1e-9);
    // Along the normal nothing is left in the surface to take an angle from, so the result is set
    // to exactly 0.
    EXPECT_EQ(stainsim::travelAngleOnSurface(floor, osg::Vec3d(0.0, 0.0, 1.0)), 0.0) << "straight down: no travel";
}

TEST(SurfaceFrame, WhatItWritesItReadsBack)
{
    // RIGHT is oblique but of length 1 (0.36 + 0.64) and perpendicular to UP, so reading it back
    // has nothing to normalise and any difference comes from the writing.
    const SurfaceFrame turned{"east", osg::Vec3d(4.0, 0.25, 0.0), osg::Vec3d(0.6, 0.8, 0.0), osg::Vec3d(0.0, 0.0, 1.0)};
    SurfaceFrame read;
    std::string error;
    ASSERT_TRUE(stainsim::parseSurfaceFrame(stainsim::formatSurfaceFrame(turned), read, error)) << error;
    EXPECT_EQ(read.name, "east");
    expectNear(read.origin, turned.origin);
    expectNear(read.right, turned.right);
    expectNear(read.up, turned.up);
}

TEST(SurfaceFrame, LongerVectorsAreNormalised)
{
    SurfaceFrame frame;
    std::string error;
    // Lengths other than 1 are accepted here without an error; only the directions are kept.
    ASSERT_TRUE(stainsim::parseSurfaceFrame("w:0,0,0:0,2,0:0,0,3", frame, error)) << error;
    expectNear(frame.right, osg::Vec3d(0.0, 1.0, 0.0));
    expectNear(frame.up, osg::Vec3d(0.0, 0.0, 1.0));
}

TEST(SurfaceFrame, BadSurfacesAreRefusedWithTheReason)
{
    struct BadSurface {
        const char* text;
        const char* error;
    };
    // RIGHT (0,1,0.1) fails because its dot product with UP is 0.1, not 0. The ceiling's normal is
    // (0,0,-1). The slope's is (1,0,-1), neither horizontal nor pointing up, so it is no wall and
    // no floor.
    const BadSurface cases[] = {
        {"wall:0,0,0:0,1,0", "a surface is NAME:ORIGIN:RIGHT:UP, each point or vector X,Y,Z: 'wall:0,0,0:0,1,0'"},
        {":0,0,0:0,1,0:0,0,1", "a surface is NAME:ORIGIN:RIGHT:UP, each point or vector X,Y,Z: ':0,0,0:0,1,0:0,0,1'"},
        {"wall:0,0:0,1,0:0,0,1", "surface wall: ORIGIN, RIGHT and UP are three numbers X,Y,Z each: 'wall:0,0:0,1,0:0,0,1'"},
        {"wall:0,0,0,:0,1,0:0,0,1",
         "surface wall: ORIGIN, RIGHT and UP are three numbers X,Y,Z each: 'wall:0,0,0,:0,1,0:0,0,1'"},
        {"wall:0,0,0:0,1,x:0,0,1", "surface wall: ORIGIN, RIGHT and UP are three numbers X,Y,Z each: 'wall:0,0,0:0,1,x:0,0,1'"},
        {"wall:0,0,0:0,0,0:0,0,1", "surface wall: RIGHT and UP must be perpendicular vectors of length above 0"},
        {"wall:0,0,0:0,1,0.1:0,0,1", "surface wall: RIGHT and UP must be perpendicular vectors of length above 0"},
        {"ceiling:0,0,3:0,1,0:1,0,0",
         "surface ceiling: RIGHT x UP points down, into the floor: a floor's frame faces up into the room, as "
         "floor:0,0,0:1,0,0:0,1,0 (swap RIGHT and UP, or turn one of them)"},
        {"slope:0,0,0:0,1,0:1,0,1",
         "surface slope: must be a wall (RIGHT x UP horizontal) or a floor (RIGHT x UP pointing up)"},
    };
    for (const BadSurface& c : cases) {
        // Frame and error are new for each case, so a reason left over from the case before cannot
        // satisfy the check.
        SurfaceFrame frame;
        std::string error;
        EXPECT_FALSE(stainsim::parseSurfaceFrame(c.text, frame, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
