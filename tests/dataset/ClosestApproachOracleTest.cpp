// The local descent against the brute force that tests every segment pair, on
// the patterns the benchmarks measure: the descent never reports a distance
// below the true minimum, and it finds the minimum itself (same distance, same
// point) wherever the minimum is unique and every downhill road from the start
// cell leads to it.
#include "tests/support/BruteForceApproach.h"
#include "tests/support/CellPaths.h"
#include "origin/pairs/ClosestApproach.h"
#include "sim/PatternSimulator.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SeededPairs.h"
#include "sim/StainFileWriter.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kStepI[6] = {1, 1, 0, -1, -1, 0};
constexpr int kStepJ[6] = {0, 1, 1, 0, -1, -1};

// Every cell value of a pair, row by row (i of the first trajectory).
class CellGrid {
public:
    CellGrid(const Drop& a, const Drop& b)
        : rows_(static_cast<int>(a.points->size()) - 1), columns_(static_cast<int>(b.points->size()) - 1)
    {
        values_.resize(static_cast<size_t>(rows_ > 0 && columns_ > 0 ? rows_ * columns_ : 0));
        for (int i = 0; i < rows_; ++i)
            for (int j = 0; j < columns_; ++j) values_[index(i, j)] = a.segmentDistanceSquared(b, i, j);
    }
    bool contains(int i, int j) const { return i >= 0 && i < rows_ && j >= 0 && j < columns_; }
    float value(int i, int j) const { return values_[index(i, j)]; }
    size_t index(int i, int j) const { return static_cast<size_t>(i * columns_ + j); }
    size_t size() const { return values_.size(); }

private:
    int rows_;
    int columns_;
    std::vector<float> values_;
};

// Whether every cell where a descent from (i0, j0) can stop is the cell
// (mi, mj): the cells reachable by strictly lower moves, of which only the
// given one has no lower neighbour. The start cell counts as no lower than
// the no-result value, as the descent's first selection takes it.
bool everyDownhillRoadEndsAt(const CellGrid& grid, int i0, int j0, int mi, int mj)
{
    auto effective = [&](int i, int j) {
        const float value = grid.value(i, j);
        return (i == i0 && j == j0 && !(value < approach::kNoResult)) ? approach::kNoResult : value;
    };
    std::vector<bool> seen(grid.size(), false);
    std::deque<std::pair<int, int>> open{{i0, j0}};
    seen[grid.index(i0, j0)] = true;
    while (!open.empty()) {
        const auto [i, j] = open.front();
        open.pop_front();
        bool hasLower = false;
        for (int n = 0; n < 6; ++n) {
            const int ni = i + kStepI[n];
            const int nj = j + kStepJ[n];
            if (!grid.contains(ni, nj) || !(grid.value(ni, nj) < effective(i, j))) continue;
            hasLower = true;
            if (seen[grid.index(ni, nj)]) continue;
            seen[grid.index(ni, nj)] = true;
            open.emplace_back(ni, nj);
        }
        if (!hasLower && !(i == mi && j == mj)) return false;
    }
    return seen[grid.index(mi, mj)];
}

bool sameBits(const osg::Vec3f& p, const osg::Vec3f& q) { return std::memcmp(p.ptr(), q.ptr(), sizeof(float) * 3) == 0; }

// The benchmark patterns: the 20-drop DXF pairs flown 1 m without drag, and
// the smallest origin-estimate pattern (NFIX, 2 m with drag). On the curved
// 2 m flights the lines through far-off segments cross in many places, so the
// smallest line distance is seldom the one downhill from the seed: there the
// test holds the descent to the lower bound only.
struct OracleCase {
    const char* name;
    const char* fileName;
    bool airResistance;
    float lengthLimit;     // m
    int matchedPercentage; // at least this share of pairs must meet the minimum
};

class ClosestApproachOracleTest
    : public testsupport::PluginFixture,
      public ::testing::WithParamInterface<std::tuple<OracleCase, approach::CellPath>> {};

TEST_P(ClosestApproachOracleTest, DescentNeverUndercutsTheBruteForceAndFindsAnUnambiguousMinimum)
{
    const OracleCase& scenario = std::get<0>(GetParam());
    const testsupport::CellPathScope cells(std::get<1>(GetParam()));
    const std::string path = scratch.pathOf(scenario.fileName);
    ASSERT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(stainsim::oneWallPattern(20, 1))));
    Gorix* dataset = open(path);
    ASSERT_NE(dataset, nullptr);
    plugin->airResistanceButton->setState(scenario.airResistance);
    for (Drop* drop : dataset->drops) {
        drop->lengthLimit = scenario.lengthLimit;
        drop->updateTrajectory();
    }

    int pairs = 0;
    int matched = 0;
    for (const testsupport::SeededPair& pair : testsupport::allOrderedPairs(dataset->drops)) {
        ++pairs;
        const Drop& a = *pair.first;
        const Drop& b = *pair.second;
        osg::Vec3f point = pair.seed;
        const float distance = a.trajectoryIntersection(b, point);
        const testsupport::BruteForceApproach brute = testsupport::bruteForceApproach(a, b);
        if (distance < 0.0f) continue;
        ASSERT_GE(brute.distance, 0.0f) << "pair " << pairs << ": the descent found a cell the brute force missed";
        ASSERT_GE(distance, brute.distance) << "pair " << pairs;

        if (!brute.unique || !std::isfinite(pair.seed.x())) continue;
        const float reach = (pair.seed - (*a.points)[0]).length();
        const int i0 = approach::walkStartSegment(*a.points, reach);
        const int j0 = approach::walkStartSegment(*b.points, reach);
        if (!everyDownhillRoadEndsAt(CellGrid(a, b), i0, j0, brute.i, brute.j)) continue;
        EXPECT_EQ(distance, brute.distance) << "pair " << pairs;
        EXPECT_TRUE(sameBits(point, brute.point)) << "pair " << pairs;
        ++matched;
    }
    EXPECT_EQ(pairs, 20 * 19);
    EXPECT_GE(100 * matched, scenario.matchedPercentage * pairs)
        << "too few pairs with an unambiguous minimum to hold the descent to it: " << matched;
}

INSTANTIATE_TEST_SUITE_P(BenchmarkPatterns, ClosestApproachOracleTest,
                         ::testing::Combine(::testing::Values(OracleCase{"dxfNoDrag1m", "wall.gorixdxf", false, 1.0f, 25},
                                                              OracleCase{"nfixWithDrag2m", "wall.nfix", true, 2.0f, 0}),
                                            ::testing::ValuesIn(testsupport::availableCellPaths())),
                         testsupport::caseOnPathTestName<OracleCase>);

} // namespace
