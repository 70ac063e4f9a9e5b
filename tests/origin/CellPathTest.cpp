// The vector paths of the pair search evaluate the cells of a neighbourhood
// to the same bits as the scalar cell, and select the same neighbour, on
// the cases where floating point is at its hardest: parallel and
// zero-length segments, overflowing and underflowing coordinates, points
// that are not numbers, and cells past either end of a trajectory.
#include "origin/CellPath.h"
#include "origin/ClosestApproach.h"
#include "origin/SegmentTable.h"
#include "tests/support/CellPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using approach::CellPath;

// The neighbourhood's cells in the order the search compares them.
constexpr int kNeighbours = 7;
// Read in pairs, the steps give the centre, then (1,0), (1,1), (0,1), (-1,0), (-1,-1) and (0,-1).
// The corners (1,-1) and (-1,1) are not in the neighbourhood. The position in these arrays is also
// the index into the computed values and the number that a selection returns, so the order cannot
// change on its own.
constexpr int kStepI[kNeighbours] = {0, 1, 1, 0, -1, -1, 0};
constexpr int kStepJ[kNeighbours] = {0, 0, 1, 1, 0, -1, -1};

// The scalar path is left out because it is the reference the others are measured against.
std::vector<CellPath> vectorPaths()
{
    std::vector<CellPath> paths;
    for (CellPath path : testsupport::availableCellPaths())
        if (path != CellPath::Scalar) paths.push_back(path);
    return paths;
}

uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    // Copying the bytes is the defined way to read a float's representation; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same bits, or both not numbers (whose payload the search never reads:
// such a cell is never selected).
::testing::AssertionResult sameValue(float vector, float scalar)
{
    // This has to come first, since two NaNs may differ in their bits and would fail the
    // comparison below.
    if (std::isnan(vector) && std::isnan(scalar)) return ::testing::AssertionSuccess();
    // Stricter than ==, which takes 0.0 and -0.0 for equal: here they differ in the sign bit and
    // fail.
    if (bitsOf(vector) == bitsOf(scalar)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "vector " << vector << " (0x" << std::hex << bitsOf(vector) << "), scalar "
                                         << scalar << " (0x" << bitsOf(scalar) << ")";
}

// Two trajectories, their views and their segment columns.
struct TrajectoryPair {
    // The views point into these two vectors, so the points must not be resized after
    // construction, and a copy of the pair would still have views into the original's storage.
    std::vector<osg::Vec3f> a;
    std::vector<osg::Vec3f> b;
    approach::SegmentTable tableA;
    approach::SegmentTable tableB;
    approach::TrajectoryView viewA;
    approach::TrajectoryView viewB;

    TrajectoryPair(std::vector<osg::Vec3f> pointsA, std::vector<osg::Vec3f> pointsB)
        : a(std::move(pointsA)), b(std::move(pointsB))
    {
        viewA.points = a.data();
        viewA.pointCount = a.size();
        viewB.points = b.data();
        viewB.pointCount = b.size();
        // Attached last, once the view has its points and their count.
        approach::attachSegmentTable(viewA, tableA);
        approach::attachSegmentTable(viewB, tableB);
    }

    // Every cell of the neighbourhood of (i, j) on `path` against the scalar
    // cell.
    void expectNeighbourhoodAsScalar(CellPath path, int i, int j) const
    {
        // Eight values are written for seven neighbours; the last one is not compared.
        float values[8];
        approach::neighbourhoodCells(path, tableA.columns(), tableB.columns(), i, j, values);
        for (int n = 0; n < kNeighbours; ++n) {
            // These indices may lie outside the trajectory: for centre (0, 0), step 5 gives cell
            // (-1, -1). Both sides must then agree on the value of a cell that has no segments.
            const int ci = i + kStepI[n];
            const int cj = j + kStepJ[n];
            EXPECT_TRUE(sameValue(values[n], approach::segmentDistanceSquared(viewA, viewB, ci, cj)))
                << approach::cellPathName(path) << ", cell (" << ci << ", " << cj << ") of centre (" << i << ", " << j
                << ")";
        }
    }
};

// A test name from a case's description: its letters and digits, '_' for the
// rest.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // "zero-length segment of A" becomes "zero_length_segment_of_A". Descriptions that differ only
    // in punctuation would collide, and test names must be unique. The cast is needed because
    // isalnum is undefined for negative char values.
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

struct HardCase {
    const char* name;
    std::vector<osg::Vec3f> a;
    std::vector<osg::Vec3f> b;
    // The centre of the neighbourhood, as segment indices: segment k runs from point k to point k
    // + 1, so three points give the segments 0 and 1.
    int i;
    int j;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The magnitudes are chosen for what squaring does to them. 3e19 squared is 9e38, above the
// largest float of about 3.4e38, so it becomes infinite; 1e-20 squared is 1e-40, which is
// subnormal; and 1e-40 squared vanishes to zero. The NaN sits at point 2 of A, so it spoils
// segments 1 and 2 but not segment 0, and one neighbourhood mixes cells with and without it.
const HardCase kHardCases[] = {
    {"skew lines", {{0, 0, 0}, {1, 0, 0}, {2, 0.1f, 0}, {3, 0.3f, 0}}, {{0.5f, -1, 1}, {0.6f, 0, 1}, {0.7f, 1, 1.2f}, {0.8f, 2, 1.5f}}, 1, 1},
    {"parallel segments", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, 1, 1},
    {"one line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, 1, 1},
    {"zero-length segment of A", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0.5f, -1, 1}, {0.5f, 0, 1}, {0.5f, 1, 1}}, 1, 1},
    {"zero-length segments of both", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}}, 1, 0},
    {"huge coordinates", {{1e18f, 0, 0}, {2e18f, 1e18f, 0}, {3e19f, 2e18f, 1e17f}}, {{0, 1e18f, 3e18f}, {1e19f, 2e18f, 0}, {2e19f, 0, 1e19f}}, 1, 1},
    {"tiny coordinates", {{0, 0, 0}, {1e-20f, 0, 0}, {2e-20f, 1e-21f, 0}}, {{0, 1e-20f, 1e-21f}, {1e-21f, 2e-20f, 1e-21f}, {3e-21f, 3e-20f, 0}}, 1, 1},
    {"subnormal steps", {{0, 0, 0}, {1e-40f, 0, 0}, {2e-40f, 1e-40f, 0}}, {{0, 1e-40f, 0}, {0, 2e-40f, 1e-40f}, {1e-40f, 3e-40f, 0}}, 1, 1},
    {"a point that is not a number", {{0, 0, 0}, {1, 0, 0}, {kNaN, 0, 0}, {3, 0, 0}}, {{0.5f, -1, 1}, {0.6f, 0, 1}, {0.7f, 1, 1}}, 1, 1},
    {"an infinite point", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0.5f, -1, 1}, {0.6f, kInf, 1}, {0.7f, 1, 1}}, 1, 1},
    {"cells before both starts", {{0, 0, 0}, {1, 0.2f, 0}, {2, 0.3f, 0.1f}}, {{0.5f, -1, 1}, {0.6f, 0, 1}, {0.7f, 1, 1}}, 0, 0},
    {"cells past both ends", {{0, 0, 0}, {1, 0.2f, 0}, {2, 0.3f, 0.1f}}, {{0.5f, -1, 1}, {0.6f, 0, 1}, {0.7f, 1, 1}}, 1, 1},
    {"one segment each", {{0, 0, 0}, {1, 0.2f, 0}}, {{0.5f, -1, 1}, {0.6f, 0, 1}}, 0, 0},
    {"past A's end, before B's start", {{0, 0, 0}, {1, 0.2f, 0}, {2, 0.3f, 0.1f}}, {{0.5f, -1, 1}, {0.6f, 0, 1}, {0.7f, 1, 1}, {0.8f, 2, 1}}, 1, 0},
};

class CellPathHardCaseTest : public ::testing::TestWithParam<HardCase> {};

TEST_P(CellPathHardCaseTest, VectorCellsAreTheScalarCellsBitForBit)
{
    const HardCase& hard = GetParam();
    const TrajectoryPair pair(hard.a, hard.b);
    for (CellPath path : vectorPaths()) pair.expectNeighbourhoodAsScalar(path, hard.i, hard.j);
}

INSTANTIATE_TEST_SUITE_P(HardCases, CellPathHardCaseTest, ::testing::ValuesIn(kHardCases),
                         caseName<HardCase>);

// Random bent trajectories of every scale from 1 µm to 1 km, and every centre
// of their grid.
TEST(CellPathRandomCells, EveryCentreOfRandomTrajectoriesGivesTheScalarCells)
{
    // The fixed seed repeats the same trajectories from run to run of one build. Another standard
    // library may draw others, since the distributions are not specified exactly.
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // At least two points, so that each trajectory has a segment to serve as a centre.
    std::uniform_int_distribution<int> length(2, 9);
    for (int trial = 0; trial < 60; ++trial) {
        // The exponent runs from -6 to 3 as trial % 10 goes from 0 to 9, so the 60 trials visit
        // each scale six times.
        const float scale = std::pow(10.0f, static_cast<float>(trial % 10) - 6.0f); // m
        // Builds a random walk: each point lies within one scale of the previous one along every
        // axis. The generator is captured by reference, so successive flights continue its
        // sequence and differ.
        auto flight = [&](int count) {
            std::vector<osg::Vec3f> points{osg::Vec3f(unit(random), unit(random), unit(random)) * scale};
            for (int k = 1; k < count; ++k)
                points.push_back(points.back() + osg::Vec3f(unit(random), unit(random), unit(random)) * scale);
            return points;
        };
        const TrajectoryPair pair(flight(length(random)), flight(length(random)));
        for (CellPath path : vectorPaths())
            for (int i = 0; i + 1 < static_cast<int>(pair.a.size()); ++i)
                for (int j = 0; j + 1 < static_cast<int>(pair.b.size()); ++j) pair.expectNeighbourhoodAsScalar(path, i, j);
    }
}

struct SelectionCase {
    const char* name;
    float values[8]; // the neighbourhood's values; entry 7 is not a neighbour
    // An index in the order of kStepI and kStepJ, or -1 when no neighbour qualifies.
    int selected;
};

// A value is selected only if it is strictly below the best so far, which starts at 100000. For 5,
// 2, 3, 2, 9, 2, 6 that picks index 0, then index 1, and the later 2s are not below 2, so the
// result is 1. A comparison with NaN is false, so a NaN is passed over. 99999.99f rounds to
// 99999.9921875, still under the limit. The 0 in the eighth entry of most rows is lower than the
// neighbours and would win if it were looked at.
const SelectionCase kSelections[] = {
    {"the centre when lowest", {1, 2, 3, 4, 5, 6, 7, 0}, 0},
    {"the lowest neighbour", {5, 4, 3, 2, 1, 0.5f, 6, 0}, 5},
    {"the earlier of equal lowest", {5, 2, 3, 2, 9, 2, 6, 0}, 1},
    {"the centre on a tie with it", {2, 3, 2, 4, 2, 9, 9, 0}, 0},
    {"never a value that is not a number", {kNaN, kNaN, 3, kNaN, 1, kNaN, kNaN, 0}, 4},
    {"the last neighbour", {9, 9, 9, 9, 9, 9, 1, 0}, 6},
    {"none at or above no result", {100000, 100000, 100000, 100000, 100000, 100000, 100000, 0}, -1},
    {"none that are numbers", {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0}, -1},
    {"none below no result, infinity among them", {kInf, 100000, 1e30f, kNaN, kInf, 100000, 2e5f, 0}, -1},
    {"just below no result", {kInf, 100000, 99999.99f, kNaN, kInf, 100000, 2e5f, 0}, 2},
    {"zero", {3, 0, 2, 0, 1, 0, 2, 0}, 1},
    {"never the eighth lane", {3, 4, 5, 6, 7, 8, 9, 0.1f}, 0},
};

class CellPathSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(CellPathSelectionTest, SelectsTheSameNeighbourAsTheComparisonInOrder)
{
    // The expected index comes from the table, not from a run of the scalar path, so each vector
    // path is held to the written rule.
    const SelectionCase& selection = GetParam();
    for (CellPath path : vectorPaths())
        EXPECT_EQ(approach::selectCells(path, selection.values), selection.selected) << approach::cellPathName(path);
}

INSTANTIATE_TEST_SUITE_P(Selections, CellPathSelectionTest, ::testing::ValuesIn(kSelections),
                         caseName<SelectionCase>);

TEST(CellPathChoice, TheBaselinePathsAreAlwaysThereAndOneCanBeForced)
{
    EXPECT_TRUE(approach::cellPathAvailable(CellPath::Scalar));
    EXPECT_TRUE(approach::cellPathAvailable(CellPath::Sse2));
    // Whichever path is in use on this machine is remembered, as the later checks compare with it
    // and not with a fixed one.
    const CellPath before = approach::cellPath();
    {
        // The inner block ends the scope object's life, and its destructor must bring back the
        // earlier path before the next check.
        const testsupport::CellPathScope baseline(CellPath::Sse2);
        EXPECT_EQ(approach::cellPath(), CellPath::Sse2);
    }
    EXPECT_EQ(approach::cellPath(), before);
    // Refusal can only be tested on a processor without AVX2; elsewhere this part is skipped.
    if (!approach::cellPathAvailable(CellPath::Avx2)) {
        EXPECT_FALSE(approach::selectCellPath(CellPath::Avx2));
        EXPECT_EQ(approach::cellPath(), before) << "an unavailable path changes nothing";
    }
}

} // namespace
