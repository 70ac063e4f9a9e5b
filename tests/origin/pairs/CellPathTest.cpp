// The vector paths of the pair search evaluate the cells of a neighbourhood
// to the same bits as the scalar cell, and select the same neighbour, on
// the cases where floating point is at its hardest: parallel and
// zero-length segments, overflowing and underflowing coordinates, points
// that are not numbers, and cells past either end of a trajectory.
#include "origin/pairs/CellPath.h"
#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/SegmentTable.h"
#include "tests/support/CellPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using approach::CellPath;

// The neighbourhood's cells in the order the search compares them.
constexpr int kNeighbours = 7;
constexpr int kStepI[kNeighbours] = {0, 1, 1, 0, -1, -1, 0};
constexpr int kStepJ[kNeighbours] = {0, 0, 1, 1, 0, -1, -1};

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
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same bits, or both not numbers (whose payload the search never reads:
// such a cell is never selected).
::testing::AssertionResult sameValue(float vector, float scalar)
{
    if (std::isnan(vector) && std::isnan(scalar)) return ::testing::AssertionSuccess();
    if (bitsOf(vector) == bitsOf(scalar)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "vector " << vector << " (0x" << std::hex << bitsOf(vector) << "), scalar "
                                         << scalar << " (0x" << bitsOf(scalar) << ")";
}

// Two trajectories, their views and their segment columns.
struct TrajectoryPair {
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
        approach::attachSegmentTable(viewA, tableA);
        approach::attachSegmentTable(viewB, tableB);
    }

    // Every cell of the neighbourhood of (i, j) on `path` against the scalar
    // cell.
    void expectNeighbourhoodAsScalar(CellPath path, int i, int j) const
    {
        float values[8];
        approach::neighbourhoodCells(path, tableA.columns(), tableB.columns(), i, j, values);
        for (int n = 0; n < kNeighbours; ++n) {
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
    for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

struct HardCase {
    const char* name;
    std::vector<osg::Vec3f> a;
    std::vector<osg::Vec3f> b;
    int i;
    int j;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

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
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> length(2, 9);
    for (int trial = 0; trial < 60; ++trial) {
        const float scale = std::pow(10.0f, static_cast<float>(trial % 10) - 6.0f); // m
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
    int selected;
};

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
    const SelectionCase& selection = GetParam();
    for (CellPath path : vectorPaths())
        EXPECT_EQ(approach::selectCells(path, selection.values), selection.selected) << approach::cellPathName(path);
}

INSTANTIATE_TEST_SUITE_P(Selections, CellPathSelectionTest, ::testing::ValuesIn(kSelections),
                         caseName<SelectionCase>);

// The descent step by step, as its rule reads: at every centre the seven
// cells of the scalar cell, the lowest neighbour below no result in order
// (the earlier on ties, never one that is not a number), until the centre
// is the lowest. Also counts what a fixture holds: exact ties for the
// selected neighbour, cells that are not numbers, centres on a trajectory's
// last segment.
struct StepByStepDescent {
    std::vector<int> moves;
    std::vector<std::pair<int, int>> centres; // the start, then the centre after each move
    std::vector<float> centreValues;          // m²
    int result = 0;                           // 0 at a lowest centre, -1 when none was below no result
    int ties = 0;
    int notANumber = 0;
    int centresOnLastSegment = 0;

    StepByStepDescent(const TrajectoryPair& pair, int i, int j)
    {
        const int lastA = static_cast<int>(pair.a.size()) - 2;
        const int lastB = static_cast<int>(pair.b.size()) - 2;
        for (;;) {
            float values[kNeighbours];
            for (int n = 0; n < kNeighbours; ++n) {
                values[n] = approach::segmentDistanceSquared(pair.viewA, pair.viewB, i + kStepI[n], j + kStepJ[n]);
                notANumber += std::isnan(values[n]) ? 1 : 0;
            }
            centres.emplace_back(i, j);
            centreValues.push_back(values[0]);
            centresOnLastSegment += (i == lastA || j == lastB) ? 1 : 0;
            float minimum = approach::kNoResult;
            int selected = -1;
            for (int n = 0; n < kNeighbours; ++n) {
                if (values[n] < minimum) {
                    minimum = values[n];
                    selected = n;
                }
            }
            for (int n = selected + 1; selected > 0 && n < kNeighbours; ++n) ties += values[n] == minimum ? 1 : 0;
            if (selected <= 0) {
                result = selected;
                return;
            }
            moves.push_back(selected);
            i += kStepI[selected];
            j += kStepJ[selected];
        }
    }

    // The highest centre indices of the walk's first `moveCount` moves.
    std::pair<int, int> highestAfter(size_t moveCount) const
    {
        std::pair<int, int> highest = centres[0];
        for (size_t k = 1; k <= moveCount; ++k) {
            highest.first = std::max(highest.first, centres[k].first);
            highest.second = std::max(highest.second, centres[k].second);
        }
        return highest;
    }
};

// Whether a vector descent from (i, j) whose record holds `capacity` moves
// (none when 0) pauses where the record fills, at the step-by-step walk's
// centre, and ends at its end: same moves, centres, highest centres, values.
::testing::AssertionResult descendsStepByStep(CellPath path, const TrajectoryPair& pair,
                                              const StepByStepDescent& expected, unsigned capacity)
{
    approach::cells::DescentState state;
    state.i = expected.centres[0].first;
    state.j = expected.centres[0].second;
    state.highestI = state.i;
    state.highestJ = state.j;
    std::vector<unsigned char> record(capacity);
    state.moves = capacity > 0 ? record.data() : nullptr;
    state.moveCapacity = capacity;
    std::vector<int> moves;
    for (;;) {
        state.moveCount = 0;
        const int result = approach::descendCells(path, pair.tableA.columns(), pair.tableB.columns(), state);
        // Without a record the moves are not told: only the end is compared.
        if (capacity == 0) moves = expected.moves;
        else moves.insert(moves.end(), record.begin(), record.begin() + state.moveCount);
        const size_t at = moves.size();
        if (at > expected.moves.size() || !std::equal(moves.begin(), moves.end(), expected.moves.begin()))
            return ::testing::AssertionFailure() << "the moves part from the step-by-step walk's by move " << at;
        const std::pair<int, int> centre(state.i, state.j);
        if (centre != expected.centres[at])
            return ::testing::AssertionFailure() << "centre (" << state.i << ", " << state.j << ") after " << at
                                                 << " moves, step by step (" << expected.centres[at].first << ", "
                                                 << expected.centres[at].second << ")";
        if (std::make_pair(state.highestI, state.highestJ) != expected.highestAfter(at))
            return ::testing::AssertionFailure() << "highest centres (" << state.highestI << ", " << state.highestJ
                                                 << ") after " << at << " moves";
        if (!sameValue(state.centreValue, expected.centreValues[at]))
            return ::testing::AssertionFailure() << "centre value after " << at << " moves";
        if (result == 1) {
            if (capacity == 0 || state.moveCount != capacity || at == expected.moves.size())
                return ::testing::AssertionFailure() << "paused after " << at << " moves, not where the record filled";
            continue;
        }
        if (at != expected.moves.size() || result != expected.result)
            return ::testing::AssertionFailure() << "ended with " << result << " after " << at
                                                 << " moves; step by step " << expected.result << " after "
                                                 << expected.moves.size();
        return ::testing::AssertionSuccess();
    }
}

// A trajectory of `count` points from `start`, each step `step` turned by
// `bend` (radians) about z more than the one before.
std::vector<osg::Vec3f> bentFlight(osg::Vec3f start, osg::Vec3f step, float bend, int count)
{
    std::vector<osg::Vec3f> points{start};
    for (int k = 1; k < count; ++k) {
        const float angle = bend * static_cast<float>(k);
        const osg::Vec3f turned(step.x() * std::cos(angle) - step.y() * std::sin(angle),
                                step.x() * std::sin(angle) + step.y() * std::cos(angle), step.z());
        points.push_back(points.back() + turned);
    }
    return points;
}

// A straight trajectory along x through whole metres: every segment lies on
// one line, so with the other trajectory in the plane x = 0 a cell's value
// does not depend on the segment of this one, bit for bit.
std::vector<osg::Vec3f> straightAlongX(int count)
{
    std::vector<osg::Vec3f> points;
    for (int k = 0; k < count; ++k) points.emplace_back(static_cast<float>(k), 0.0f, 0.0f);
    return points;
}

// A bent trajectory in the plane x = 0 through whole metres, its lines
// nearer the x axis at every segment (`towards` 1) or farther (-1).
std::vector<osg::Vec3f> stepsInPlaneXZero(int count, int towards)
{
    std::vector<osg::Vec3f> points;
    for (int k = 0; k < count; ++k) {
        const int n = towards > 0 ? k : count - 1 - k;
        points.emplace_back(0.0f, static_cast<float>(k), static_cast<float>(2 + n * n));
    }
    return points;
}

// `points` with point k repeated: a zero-length segment, whose cells are not
// numbers.
std::vector<osg::Vec3f> withRepeatedPoint(std::vector<osg::Vec3f> points, size_t k)
{
    points.insert(points.begin() + static_cast<long>(k), points[k]);
    return points;
}

struct DescentRunCase {
    const char* name;
    std::vector<osg::Vec3f> a;
    std::vector<osg::Vec3f> b;
};

const DescentRunCase kDescentRuns[] = {
    {"crossing flights", bentFlight({0, 0, 0}, {0.1f, 0.02f, 0}, 0.004f, 40),
     bentFlight({2, -1.5f, 0.05f}, {-0.02f, 0.1f, 0.001f}, -0.003f, 40)},
    {"crossing past the end of A", bentFlight({0, 0, 0}, {0.1f, 0.0f, 0}, 0.002f, 18),
     bentFlight({3, -1, 0.1f}, {0.0f, 0.08f, 0.002f}, 0.001f, 35)},
    {"crossing before the start of B", bentFlight({0, 0, 0}, {0.1f, 0.0f, 0}, 0.01f, 30),
     bentFlight({0.5f, 0.2f, 0.3f}, {0.05f, 0.1f, -0.01f}, 0.02f, 30)},
    {"tight curls", bentFlight({0, 0, 0}, {0.05f, 0.0f, 0.01f}, 0.2f, 45),
     bentFlight({0.1f, 0.1f, 0.0f}, {0.0f, 0.05f, 0.005f}, -0.15f, 45)},
    {"ties along a straight A, B nearer", straightAlongX(24), stepsInPlaneXZero(24, 1)},
    {"ties along a straight A, B farther", straightAlongX(24), stepsInPlaneXZero(24, -1)},
    {"zero-length segments inside runs",
     withRepeatedPoint(withRepeatedPoint(bentFlight({0, 0, 0}, {0.1f, 0.02f, 0}, 0.004f, 30), 9), 20),
     withRepeatedPoint(bentFlight({2, -1.5f, 0.05f}, {-0.02f, 0.1f, 0.001f}, -0.003f, 30), 14)},
    {"one segment of A", bentFlight({0, 0, 0}, {0.1f, 0.02f, 0}, 0.0f, 2),
     bentFlight({0.05f, -0.5f, 0.01f}, {0.0f, 0.1f, 0.0f}, 0.01f, 20)},
    {"two segments each", bentFlight({0, 0, 0}, {0.1f, 0.02f, 0}, 0.1f, 3),
     bentFlight({0.05f, -0.1f, 0.01f}, {0.0f, 0.1f, 0.0f}, 0.1f, 3)},
};

// The record sizes: none, one move to past the longest run, and the
// search's own batch.
std::vector<unsigned> recordCapacities()
{
    std::vector<unsigned> capacities{0, 64};
    for (unsigned c = 1; c <= 20; ++c) capacities.push_back(c);
    return capacities;
}

// What the step-by-step walks of a case hold, over every start cell.
struct WalkCoverage {
    std::vector<int> runLengths; // runLengths[r]: runs of r equal moves
    int ties = 0;
    int notANumber = 0;
    int centresOnLastSegment = 0;
    int moves = 0;

    void add(const StepByStepDescent& walk)
    {
        ties += walk.ties;
        notANumber += walk.notANumber;
        centresOnLastSegment += walk.centresOnLastSegment;
        moves += static_cast<int>(walk.moves.size());
        for (size_t k = 0; k < walk.moves.size();) {
            size_t end = k;
            while (end < walk.moves.size() && walk.moves[end] == walk.moves[k]) ++end;
            const size_t length = end - k;
            if (runLengths.size() <= length) runLengths.resize(length + 1, 0);
            ++runLengths[length];
            k = end;
        }
    }
};

class CellPathDescentRunTest : public ::testing::TestWithParam<DescentRunCase> {};

// From every start cell and with every record size, each vector path's
// descent makes the step-by-step walk's moves and stops or pauses at its
// centres.
TEST_P(CellPathDescentRunTest, EveryStartAndRecordSizeWalksStepByStep)
{
    const DescentRunCase& run = GetParam();
    const TrajectoryPair pair(run.a, run.b);
    for (int i = 0; i + 1 < static_cast<int>(pair.a.size()); ++i) {
        for (int j = 0; j + 1 < static_cast<int>(pair.b.size()); ++j) {
            const StepByStepDescent expected(pair, i, j);
            for (CellPath path : vectorPaths())
                for (unsigned capacity : recordCapacities())
                    ASSERT_TRUE(descendsStepByStep(path, pair, expected, capacity))
                        << approach::cellPathName(path) << ", start (" << i << ", " << j << "), record of "
                        << capacity;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DescentRuns, CellPathDescentRunTest, ::testing::ValuesIn(kDescentRuns),
                         caseName<DescentRunCase>);

// The cases together hold what a run can meet: runs of every length from
// one to sixteen moves (so that a run ends at every centre of a
// speculative run, and past it), exact ties for the selected neighbour,
// cells that are not numbers, and centres on a trajectory's last segment.
TEST(CellPathDescentRuns, TheCasesHoldEveryRunLengthTiesAndEnds)
{
    WalkCoverage coverage;
    for (const DescentRunCase& run : kDescentRuns) {
        const TrajectoryPair pair(run.a, run.b);
        for (int i = 0; i + 1 < static_cast<int>(pair.a.size()); ++i)
            for (int j = 0; j + 1 < static_cast<int>(pair.b.size()); ++j) coverage.add(StepByStepDescent(pair, i, j));
    }
    ASSERT_GT(coverage.runLengths.size(), 16u);
    for (size_t length = 1; length <= 16; ++length) EXPECT_GT(coverage.runLengths[length], 0) << "runs of " << length;
    EXPECT_GT(coverage.ties, 0);
    EXPECT_GT(coverage.notANumber, 0);
    EXPECT_GT(coverage.centresOnLastSegment, 0);
}

TEST(CellPathChoice, TheBaselinePathsAreAlwaysThereAndOneCanBeForced)
{
    EXPECT_TRUE(approach::cellPathAvailable(CellPath::Scalar));
    EXPECT_TRUE(approach::cellPathAvailable(CellPath::Sse2));
    const CellPath before = approach::cellPath();
    {
        const testsupport::CellPathScope baseline(CellPath::Sse2);
        EXPECT_EQ(approach::cellPath(), CellPath::Sse2);
    }
    EXPECT_EQ(approach::cellPath(), before);
    if (!approach::cellPathAvailable(CellPath::Avx2)) {
        EXPECT_FALSE(approach::selectCellPath(CellPath::Avx2));
        EXPECT_EQ(approach::cellPath(), before) << "an unavailable path changes nothing";
    }
}

} // namespace
