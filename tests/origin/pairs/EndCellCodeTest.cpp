// The outcomes of a row's pair searches written in a few bits a pair read
// back as written, and the points made again from them are the searches'
// points bit for bit, row by row, in any column ranges.
#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/EndCellCode.h"
#include "origin/estimate/OriginEstimate.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SameBits.h"
#include "tests/support/SeededPairs.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- The code alone ----------------------------------------------------------

struct CodeCase {
    const char* name;
    std::vector<origin::EndCellOffsets> outcomes;
};

origin::EndCellOffsets met(int a, int b) { return {true, a, b}; }
const origin::EndCellOffsets kMissed{};

// Outcomes of every size, enough of them to cross many word boundaries.
std::vector<origin::EndCellOffsets> mixedOutcomes()
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> small(-20, 20);
    std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
    std::vector<origin::EndCellOffsets> outcomes;
    for (int k = 0; k < 5000; ++k) {
        const int roll = kind(random);
        if (roll == 0) outcomes.push_back(kMissed);
        else if (roll < 8) outcomes.push_back(met(small(random), small(random)));
        else outcomes.push_back(met(any(random), small(random) * 5000));
    }
    return outcomes;
}

class EndCellCodeRoundTrip : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EndCellCodeRoundTrip, ReadsBackWhatWasWritten)
{
    const std::vector<origin::EndCellOffsets>& outcomes = GetParam().outcomes;
    origin::EndCellWriter writer;
    writer.putMet(99, -99); // forgotten by clear()
    writer.clear();
    for (const origin::EndCellOffsets& outcome : outcomes) {
        if (outcome.met) writer.putMet(outcome.offsetA, outcome.offsetB);
        else writer.putMissed();
    }
    writer.finish();
    EXPECT_EQ(writer.words().empty(), outcomes.empty());

    origin::EndCellReader reader(writer.words().data(), writer.words().size());
    for (size_t k = 0; k < outcomes.size(); ++k) {
        const origin::EndCellOffsets read = reader.next();
        ASSERT_EQ(read.met, outcomes[k].met) << "outcome " << k;
        if (!read.met) continue;
        ASSERT_EQ(read.offsetA, outcomes[k].offsetA) << "outcome " << k;
        ASSERT_EQ(read.offsetB, outcomes[k].offsetB) << "outcome " << k;
    }
}

const CodeCase kCodeCases[] = {
    {"Nothing", {}},
    {"OneMissed", {kMissed}},
    {"NoOffsets", {met(0, 0), met(0, 0), kMissed, met(0, 0)}},
    {"SmallOffsets", {met(-1, 1), met(3, -4), met(-8, 7), met(15, -16), kMissed, met(-3, 0)}},
    // Offsets past what 16 bits hold, and the extremes of an int.
    {"LongTrajectories", {met(65535, -65536), met(-70000, 131072), met(1 << 24, -(1 << 24))}},
    {"Extremes", {met(INT_MAX, INT_MIN), met(INT_MIN, INT_MAX), kMissed, met(INT_MAX - 1, INT_MIN + 1)}},
    {"Mixed", mixedOutcomes()},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, EndCellCodeRoundTrip, ::testing::ValuesIn(kCodeCases),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(EndCellCode, SmallOffsetsTakeAFewBits)
{
    // The common pair: a descent of a few segments either way.
    origin::EndCellWriter writer;
    for (int k = 0; k < 640; ++k) writer.putMet(k % 7 - 3, k % 5 - 2);
    writer.finish();
    EXPECT_LE(writer.words().size() * 64, 640u * 10u) << "more than 10 bits a pair of small offsets";
}

// ---- Points made again -------------------------------------------------------

bool sameBits(const std::vector<osg::Vec3f>& a, const std::vector<osg::Vec3f>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!testsupport::sameBits(a[k], b[k])) return false;
    return true;
}

class EndCellRemake : public testsupport::PluginFixture {
protected:
    // The drops of a generated pattern as the estimate views them.
    void loadPattern(stainsim::PatternSettings settings, const char* extension)
    {
        const std::string path = scratch.pathOf(std::string("pattern") + extension);
        ASSERT_TRUE(stainsim::writeStainFile(path, stainsim::simulatePattern(settings)));
        dataset = open(path);
        ASSERT_TRUE(dataset);
        for (const Drop* drop : dataset->drops) views.push_back({drop->trajectoryView(), drop->position, drop->velocity});
        origin::fillUnitDirections(views, unitDirections);
    }

    Gorix* dataset = nullptr;
    std::vector<origin::DropView> views;
    std::vector<osg::Vec3f> unitDirections;
};

// Column ranges a row is read in: whole, and in increasing pieces.
const size_t kRangeWidths[] = {size_t(-1), 1, 7, 16};

TEST_F(EndCellRemake, AllToAllRowsAreMadeAgainBitForBit)
{
    loadPattern(stainsim::twoWallPattern(40, 5), ".nfix");
    if (HasFatalFailure()) return;
    // 0° takes every pair but the parallel ones; 40° leaves many out.
    size_t missedOrSkipped = 0;
    for (float degrees : {0.0f, 40.0f}) {
        const float threshold = origin::angleThreshold(degrees);
        for (size_t a = 0; a < views.size(); ++a) {
            std::vector<osg::Vec3f> searched;
            std::vector<size_t> partners;
            origin::EndCellWriter writer;
            for (size_t first = 0; first < views.size(); first += 11)
                origin::searchAllToAllRow(views, unitDirections, threshold, a, searched, partners, nullptr,
                                          {first, first + 11}, &writer);
            writer.finish();
            missedOrSkipped += views.size() - 1 - searched.size();
            for (size_t width : kRangeWidths) {
                origin::EndCellReader reader(writer.words().data(), writer.words().size());
                std::vector<osg::Vec3f> remade;
                for (size_t first = 0; first < views.size(); first += std::min(width, views.size()))
                    origin::remakeAllToAllRow(views, unitDirections, threshold, a, reader, remade,
                                              {first, first + width});
                EXPECT_TRUE(sameBits(searched, remade)) << degrees << "°, row " << a << ", ranges of " << width;
            }
        }
    }
    EXPECT_GT(missedOrSkipped, 0u) << "every pair met: the skips went untested";
}

TEST_F(EndCellRemake, SidesRowsAreMadeAgainBitForBit)
{
    loadPattern(stainsim::wallAndFloorPattern(40, 9), ".nfi");
    if (HasFatalFailure()) return;
    const std::vector<origin::DropView> upper(views.begin(), views.begin() + 15);
    const std::vector<origin::DropView> lower(views.begin() + 15, views.end());
    for (size_t a = 0; a < upper.size(); ++a) {
        std::vector<osg::Vec3f> searched;
        std::vector<size_t> partners;
        origin::EndCellWriter writer;
        origin::searchSidesRow(upper[a], lower, searched, partners, nullptr, a, origin::ColumnRange(), &writer);
        writer.finish();
        for (size_t width : kRangeWidths) {
            origin::EndCellReader reader(writer.words().data(), writer.words().size());
            std::vector<osg::Vec3f> remade;
            for (size_t first = 0; first < lower.size(); first += std::min(width, lower.size()))
                origin::remakeSidesRow(upper[a], lower, reader, remade, {first, first + width});
            EXPECT_TRUE(sameBits(searched, remade)) << "row " << a << ", ranges of " << width;
        }
    }
}

TEST_F(EndCellRemake, ASearchsEndCellHoldsItsPoint)
{
    loadPattern(stainsim::oneWallPattern(30, 2), ".gorixdxf");
    if (HasFatalFailure()) return;
    size_t met = 0;
    for (const testsupport::SeededPair& pair : testsupport::allOrderedPairs(dataset->drops)) {
        const approach::TrajectoryView a = pair.first->trajectoryView();
        const approach::TrajectoryView b = pair.second->trajectoryView();
        osg::Vec3f point = pair.seed;
        approach::SearchCells cells;
        if (!(approach::trajectoryIntersection(a, b, point, nullptr, &cells) > 0.0f)) continue;
        ++met;
        int startA = -1;
        int startB = -1;
        approach::startSegments(a, b, pair.seed, startA, startB);
        EXPECT_EQ(startA, cells.startA);
        EXPECT_EQ(startB, cells.startB);
        EXPECT_TRUE(testsupport::sameBits(approach::cellMidpoint(a, b, cells.endA, cells.endB), point));
    }
    EXPECT_GT(met, 100u);
}

} // namespace
