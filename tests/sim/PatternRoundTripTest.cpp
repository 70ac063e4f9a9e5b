// Simulated patterns written as stain files and opened by the plug-in: every
// drop starts on its stain, in its direction, and its back-traced flight
// passes the source the pattern was flown from.
#include "drop/ImpactSpeedSolver.h"
#include "sim/PatternSimulator.h"
#include "tests/support/PluginFixture.h"
#include "sim/StainFileWriter.h"

#include <algorithm>
#include <limits>

namespace {

using stainsim::PatternSettings;
using stainsim::Stain;

// m; the back-trace's Euler steps of 1 cm bend a flight of up to 1.8 m by a few millimetres
constexpr double kSourceMiss = 0.02;

// Measures to the traced points only, not to the segments between them, so a source midway between
// two points 1 cm apart already reads as 5 mm. A drop without points gives infinity, which fails
// the comparison with kSourceMiss instead of passing it.
double closestApproachToSource(const Drop& drop, const osg::Vec3d& source)
{
    double closest = std::numeric_limits<double>::infinity();
    for (const osg::Vec3f& p : *drop.points) closest = std::min(closest, (osg::Vec3d(p) - source).length());
    return closest;
}

// Takes its argument by value because osg's normalize() works in place and returns the old length,
// not the vector.
osg::Vec3d unit(osg::Vec3d v)
{
    v.normalize();
    return v;
}

struct RoundTripCase {
    const char* name;
    PatternSettings (*build)(int, unsigned);
    const char* fileName;
    bool airResistance;
    bool fixedDrop; // NFI stains carry no stain size: the plug-in flies them with its fixed drop
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RoundTripCase; without it a failing case would be printed as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class RoundTrip : public testsupport::PluginFixture, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    static PatternSettings patternFor(const RoundTripCase& c)
    {
        PatternSettings pattern = c.build(16, 21);
        pattern.airResistance = c.airResistance;
        // With air the drag depends on the drop's size, so the pattern must be flown with the same
        // diameter the plug-in will use, or the back-trace would bend away from the source.
        if (c.fixedDrop) pattern.fixedDiameter = impact::fixedDropDiameter();
        return pattern;
    }
};

TEST_P(RoundTrip, EveryDropStartsOnItsStainAndFliesBackThroughTheSource)
{
    const PatternSettings pattern = patternFor(GetParam());
    const std::vector<Stain> stains = stainsim::simulatePattern(pattern);
    const std::string path = scratch.pathOf(GetParam().fileName);
    ASSERT_TRUE(stainsim::writeStainFile(path, stains));
    Gorix* dataset = open(path);
    ASSERT_NE(dataset, nullptr);
    // Cases with air leave the button as the plug-in starts it. The others switch it off after
    // opening, so the points checked below must already follow the new setting.
    if (!pattern.airResistance) userSets(plugin->airResistanceButton, "off");

    // Drop k is compared with stain k, so file order must equal simulation order. That holds for
    // NFIX because the simulator lists wall stains before floor stains, just as the writer does.
    ASSERT_EQ(dataset->drops.size(), stains.size());
    for (size_t k = 0; k < stains.size(); ++k) {
        const Drop& drop = *dataset->drops[k];
        const Stain& s = stains[k];
        SCOPED_TRACE("stain " + std::to_string(k) + (s.onFloor ? " on the floor" : " on a wall"));
        EXPECT_NEAR((osg::Vec3d(drop.position) - s.position).length(), 0.0, 1e-6);
        // The simulated velocity flies into the surface and the drop's points back out, hence the
        // minus. The distance between two unit vectors is nearly their angle in radians, so 1e-5
        // allows about 0.0006 degrees.
        EXPECT_NEAR((unit(osg::Vec3d(drop.velocity)) - unit(-s.impactVelocity)).length(), 0.0, 1e-5);
        EXPECT_NEAR(drop.velocity.length(), s.impactSpeed, 1e-4 * s.impactSpeed);
        EXPECT_LT(closestApproachToSource(drop, pattern.source), kSourceMiss);
    }
}

// The ending of each file name selects the format, and the first entry becomes part of the test
// name, so it must be unique and hold only letters, digits and underscores.
const RoundTripCase kRoundTrips[] = {
    {"NfixOneWall", stainsim::oneWallPattern, "one-wall.nfix", true, false},
    {"NfixTwoWallsNoAir", stainsim::twoWallPattern, "two-walls.nfix", false, false},
    {"NfixWallAndFloor", stainsim::wallAndFloorPattern, "wall-and-floor.nfix", true, false},
    {"NfiOneWall", stainsim::oneWallPattern, "one-wall.nfi", true, true},
    {"NfiWallAndFloor", stainsim::wallAndFloorPattern, "wall-and-floor.nfi", true, true},
};

INSTANTIATE_TEST_SUITE_P(StainFiles, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

class DxfRoundTrip : public testsupport::PluginFixture {
protected:
    std::vector<Stain> stains = stainsim::simulatePattern(stainsim::twoWallPattern(16, 22));
};

TEST_F(DxfRoundTrip, EveryPolylineBecomesADropOnItsStainPointingBackAlongTheFlight)
{
    const std::string path = scratch.pathOf("two-walls.gorixdxf");
    ASSERT_TRUE(stainsim::writeDxf(path, stains, 0.1));
    Gorix* dataset = open(path);
    ASSERT_NE(dataset, nullptr);
    ASSERT_EQ(dataset->drops.size(), stains.size());
    for (size_t k = 0; k < stains.size(); ++k) {
        const Drop& drop = *dataset->drops[k];
        EXPECT_NEAR((osg::Vec3d(drop.position) - stains[k].position).length(), 0.0, 1e-6);
        // The direction comes from two vertices 0.1 m apart, so a coordinate error of 1e-6 m turns
        // it by about 1e-5. That is why the tolerance is wider than for the angle formats.
        EXPECT_NEAR((unit(osg::Vec3d(drop.velocity)) - unit(-stains[k].impactVelocity)).length(), 0.0, 1e-4);
        // The polylines give a direction but no speed, so the drops take theirs from the slider.
        EXPECT_FLOAT_EQ(drop.velocity.length(), dataset->velocitySlider->getValue());
    }
}

TEST_F(DxfRoundTrip, ASelectionOfOneSurfaceLetterKeepsOnlyThatSurfacesStains)
{
    const std::string written = scratch.pathOf("written.gorixdxf");
    ASSERT_TRUE(stainsim::writeDxf(written, stains, 0.1));
    // A DXF comment group carries the selection; the letters are the surfaces' layers.
    const std::string selected = scratch.write("selected.gorixdxf", "999\nUSELINES B\n" + testsupport::readFile(written));
    Gorix* dataset = open(selected);
    ASSERT_NE(dataset, nullptr);

    const auto onSecondWall = std::count_if(stains.begin(), stains.end(), [](const Stain& s) { return s.surface == 1; });
    // Guards against an empty comparison: with no stain on surface 1, a selection that dropped
    // everything would pass.
    ASSERT_GT(onSecondWall, 0);
    ASSERT_EQ(dataset->drops.size(), static_cast<size_t>(onSecondWall));
    for (const Drop* drop : dataset->drops) EXPECT_FLOAT_EQ(drop->position.y(), 0.0f) << "only stains of the wall y = 0";
}

} // namespace
