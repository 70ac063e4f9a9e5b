// Measured stains written as stain files: the plug-in's own readers rebuild
// every stain where it was measured and the direction it was measured in, on
// walls of any turn and on the floor, in all three formats.
#include "tools/stainimport/StainRecords.h"
#include "sim/StainFileWriter.h"

#include "io/StainFile.h"
#include "tests/support/PluginFixture.h"

#include <cmath>

namespace {

using stainimport::MeasuredStain;
using stainsim::SurfaceFrame;

constexpr double kPi = 3.141592653589793;
constexpr double kSpeed = 6.5; // m/s, the NFI speed

const double kAlphas[] = {15.0, 40.0, 65.0, 89.0, 90.0};                        // degrees
// Both signs and the four axis directions are covered, so a swapped axis or a lost sign in the
// conversion shows in some stain.
const double kGammas[] = {-170.0, -90.0, -20.0, 0.0, 45.0, 90.0, 135.0, 180.0}; // degrees

struct FrameCase {
    const char* name;
    const char* surface; // as --surface gives it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FrameCase; without it a failure prints the struct's raw bytes.
void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

// Each surface reads name:origin:x axis:y axis, and x axis cross y axis is the normal the stains
// face: (0,1,0) x (0,0,1) = (1,0,0) for WallX0. The 37 degree wall has the x axis (-sin 37°, cos
// 37°, 0). The tilted frame still lies in the plane x = 0 with normal +x, but its axes are rolled
// within the plane, so measured y is no longer the room's height.
const FrameCase kFrames[] = {
    {"WallX0", "wall:0,0,0:0,1,0:0,0,1"},
    {"WallFacingMinusY", "north:0,3,0:1,0,0:0,0,1"},
    {"WallFacingMinusX", "east:4,0,0:0,-1,0:0,0,1"},
    {"WallTurned37Degrees", "turned:1,1,0:-0.6018150232,0.7986355100,0:0,0,1"},
    {"WallWithATiltedFrame", "tilted:0,0,0:0,0.8,0.6:0,-0.6,0.8"},
    {"Floor", "floor:0,0,0:1,0,0:0,1,0"},
    {"FloorTurned", "floor:2,2,0:0,1,0:-1,0,0"},
};

// Stains in a grid on the surface, one per impact angle and direction of travel.
std::vector<MeasuredStain> measuredGrid()
{
    std::vector<MeasuredStain> stains;
    for (double alpha : kAlphas) {
        for (double gamma : kGammas) {
            MeasuredStain stain;
            stain.line = static_cast<int>(stains.size()) + 2;
            // Eight columns, one per gamma, and five rows, one per alpha: stain 10 (counted from
            // 0) gets x = 0.2, y = 0.6. The column count 8 must follow the length of kGammas for a
            // row to keep a single alpha.
            stain.x = 0.1 * static_cast<double>(stains.size() % 8);
            stain.y = 0.5 + 0.1 * static_cast<double>(stains.size() / 8);
            stain.width = 0.004;
            // Inverts sin(alpha) = width / length, so the ellipse and the stated angle agree:
            // 0.004 m at 40 degrees gives a length of 0.0062 m.
            stain.length = stain.width / std::sin(alpha / 180.0 * kPi);
            stain.alphaDegrees = alpha;
            stain.gammaDegrees = gamma;
            stain.volumeMicrolitres = 8.0;
            stains.push_back(stain);
        }
    }
    return stains;
}

// Takes a copy because osg's normalize() works in place and returns the old length. A zero vector
// stays zero, so a drop without a direction is 1 away from the expected unit vector and fails the
// comparison.
osg::Vec3d unit(osg::Vec3d v)
{
    v.normalize();
    return v;
}

// Each surface runs through the three formats with the same 40 stains, so a failure in one format
// alone points at its writer or reader rather than at the geometry.
class MeasuredStainFile : public testsupport::PluginFixture, public ::testing::WithParamInterface<FrameCase> {
protected:
    // The base fixture is set up first. A surface that cannot be parsed is a fatal failure here,
    // and GoogleTest then skips the test body, which would otherwise run with an unset frame.
    void SetUp() override
    {
        PluginFixture::SetUp();
        std::string error;
        ASSERT_TRUE(stainsim::parseSurfaceFrame(GetParam().surface, frame, error)) << error;
    }

    // Opens the stain file of the grid in the named format and checks every
    // drop against its measurement; `directionTolerance` on the unit vector.
    void expectRebuilt(const std::string& fileName, double directionTolerance)
    {
        const std::vector<MeasuredStain> measured = measuredGrid();
        const std::vector<stainsim::Stain> records = stainimport::stainRecordsOf(measured, {frame}, kSpeed);
        const std::string path = scratch.pathOf(fileName);
        ASSERT_TRUE(stainsim::writeStainFile(path, records));
        // The parser is checked before the plug-in opens the file, so a wrong record is told apart
        // from a wrong reconstruction. A fatal failure in there returns from expectParsed alone;
        // the steps below still run.
        expectParsed(path, measured, directionTolerance);
        Gorix* dataset = open(path);
        ASSERT_NE(dataset, nullptr);
        ASSERT_EQ(dataset->drops.size(), measured.size());
        // Drops, records and measurements are paired by index. That holds because all stains lie
        // on one surface; with walls and floors mixed, stainRecordsOf reorders them.
        for (size_t k = 0; k < measured.size(); ++k) {
            const MeasuredStain& m = measured[k];
            const Drop& drop = *dataset->drops[k];
            SCOPED_TRACE(fileName + ": alpha " + std::to_string(m.alphaDegrees) + ", gamma " +
                         std::to_string(m.gammaDegrees));
            const osg::Vec3d expected = stainsim::backFlightOnSurface(frame, m.alphaDegrees, m.gammaDegrees);
            EXPECT_NEAR((osg::Vec3d(drop.position) - stainsim::pointOnSurface(frame, m.x, m.y)).length(), 0.0, 1e-6);
            EXPECT_NEAR((unit(osg::Vec3d(drop.velocity)) - expected).length(), 0.0, directionTolerance);
            checkFormatValues(fileName, drop, m);
            if (fileName.find(".nfix") != std::string::npos) {
                EXPECT_NEAR(records[k].diameter, drop.diameter, 1e-9) << "the record names the drop the plug-in reads";
            }
        }
    }

    // The stain file parser alone: every record without a diagnostic, in the
    // measured direction.
    void expectParsed(const std::string& path, const std::vector<MeasuredStain>& measured, double directionTolerance)
    {
        stain::Format format = stain::Format::Dxf;
        ASSERT_TRUE(stain::formatOfFileName(path, format));
        std::ifstream in(path);
        const stain::StainFile parsed = stain::read(in, format, path);
        // GoogleTest evaluates the streamed message on failure alone, so front() is not called on
        // an empty list.
        EXPECT_TRUE(parsed.diagnostics.empty()) << stain::formatDiagnostic(parsed.diagnostics.front());
        ASSERT_EQ(parsed.stains.size(), measured.size());
        for (size_t k = 0; k < measured.size(); ++k) {
            const MeasuredStain& m = measured[k];
            const osg::Vec3d expected = stainsim::backFlightOnSurface(frame, m.alphaDegrees, m.gammaDegrees);
            EXPECT_NEAR((unit(osg::Vec3d(parsed.stains[k].direction)) - expected).length(), 0.0, directionTolerance)
                << path << ", record " << k;
        }
    }

    static void checkFormatValues(const std::string& fileName, const Drop& drop, const MeasuredStain& m)
    {
        // The longer ending must be tested first: "grid.nfix" also contains ".nfi" and would
        // otherwise get the speed check. A DXF name matches neither and has no further values
        // checked.
        if (fileName.find(".nfix") != std::string::npos) {
            EXPECT_NEAR(drop.impactAngle, m.alphaDegrees / 180.0 * kPi, 1e-6) << "the solver's impact angle";
            EXPECT_NEAR(drop.stainWidth, m.width, 1e-9);
            // Sphere volume solved for the diameter, in metres: 8 µl is 8e-9 m³, which gives
            // 0.00248 m.
            EXPECT_NEAR(drop.diameter, std::cbrt(6.0 * m.volumeMicrolitres * 1e-9 / kPi), 1e-9)
                << "a drop of the measured volume at the start kappa";
        } else if (fileName.find(".nfi") != std::string::npos) {
            EXPECT_NEAR(drop.velocity.length(), kSpeed, 1e-5);
        }
    }

    SurfaceFrame frame;
};

// The distance between two unit vectors is nearly their angle in radians: 1e-6 allows about
// 0.00006 degrees, the 1e-5 of the DXF test ten times that.
TEST_P(MeasuredStainFile, NfixRebuildsPositionDirectionAndImpactAngle) { expectRebuilt("grid.nfix", 1e-6); }
TEST_P(MeasuredStainFile, NfiRebuildsPositionDirectionAndSpeed) { expectRebuilt("grid.nfi", 1e-6); }
TEST_P(MeasuredStainFile, DxfRebuildsPositionAndDirection) { expectRebuilt("grid.gorixdxf", 1e-5); }

INSTANTIATE_TEST_SUITE_P(Surfaces, MeasuredStainFile, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// The floor is deliberately the first frame, so the expected order cannot come from sorting by
// surface index.
TEST(StainRecords, WallStainsComeBeforeFloorStainsEachInTableOrder)
{
    std::vector<SurfaceFrame> frames(2);
    std::string error;
    ASSERT_TRUE(stainsim::parseSurfaceFrame("floor:0,0,0:1,0,0:0,1,0", frames[0], error));
    ASSERT_TRUE(stainsim::parseSurfaceFrame("wall:0,0,0:0,1,0:0,0,1", frames[1], error));
    std::vector<MeasuredStain> stains = measuredGrid();
    stains.resize(4);
    // Stains 0 and 2 go on the floor, 1 and 3 on the wall. Their x of 0, 0.1, 0.2 and 0.3 tells
    // them apart, so the records must come out with x = 0.1, 0.3, 0, 0.2.
    for (size_t k = 0; k < stains.size(); ++k) stains[k].surface = k % 2 == 0 ? 0 : 1;
    const std::vector<stainsim::Stain> records = stainimport::stainRecordsOf(stains, frames, 0.0);
    ASSERT_EQ(records.size(), 4u);
    // Reordering the records does not renumber the surfaces: the index still refers to the
    // caller's list of frames.
    const int surfaces[] = {1, 1, 0, 0};
    const double xs[] = {stains[1].x, stains[3].x, stains[0].x, stains[2].x};
    for (size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(records[k].surface, surfaces[k]);
        EXPECT_EQ(records[k].onFloor, surfaces[k] == 0);
        const osg::Vec2d at = stainsim::surfaceCoordinates(frames[static_cast<size_t>(surfaces[k])], records[k].position);
        EXPECT_DOUBLE_EQ(at.x(), xs[k]);
    }
}

} // namespace
