// The points made again from a row's end cells are the searches' points bit
// for bit, row by row, in any column ranges, on the drops of generated
// patterns.
#include "origin/estimate/OriginEstimate.h"
#include "origin/pairs/ClosestApproach.h"
#include "origin/pairs/EndCellCode.h"
#include "sim/PatternSimulator.h"
#include "sim/StainFileWriter.h"
#include "tests/support/PluginFixture.h"
#include "tests/support/SameBits.h"
#include "tests/support/SeededPairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that the points of a row search can be rebuilt exactly from the end cells it recorded. A
// simulated pattern is written to a stain file and read back to give the views the row functions
// take. Each row is searched with a writer attached, and after the writer is finished a reader
// over its words feeds the remake. The reader is carried from one column range to the next, so the
// ranges run in increasing order and each range width starts with a new reader. The last test
// checks single pairs directly, without the coded words.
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
        // Comes after the loop because the directions are computed from the complete list of
        // views.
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
    // An ASSERT that fails inside loadPattern leaves only that function, so the test has to stop
    // itself before it uses unfilled views.
    if (HasFatalFailure()) return;
    // 0° takes every pair but the parallel ones; 40° leaves many out.
    size_t missedOrSkipped = 0;
    for (float degrees : {0.0f, 40.0f}) {
        const float threshold = origin::angleThreshold(degrees);
        for (size_t a = 0; a < views.size(); ++a) {
            std::vector<osg::Vec3f> searched;
            std::vector<size_t> partners;
            origin::EndCellWriter writer;
            // The search runs in blocks of 11 columns, a width the remake does not use, so the two
            // cut the row at different places.
            for (size_t first = 0; first < views.size(); first += 11)
                origin::searchAllToAllRow(views, unitDirections, threshold, a, searched, partners, nullptr,
                                          {first, first + 11}, &writer);
            writer.finish();
            // A row has one partner fewer than there are views, as a drop is not paired with
            // itself. Partners without a point were left out or not met, and the remake must pass
            // over the same ones.
            missedOrSkipped += views.size() - 1 - searched.size();
            for (size_t width : kRangeWidths) {
                origin::EndCellReader reader(writer.words().data(), writer.words().size());
                std::vector<osg::Vec3f> remade;
                // For the width size_t(-1) the loop makes one pass, and as first is 0 then, first
                // + width does not wrap around.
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
    // The first 15 drops form one side and the rest the other, so rows count through upper and
    // columns through lower.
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
        // The negated comparison also skips a NaN, which a test for a distance of at most 0 would
        // let through.
        if (!(approach::trajectoryIntersection(a, b, point, nullptr, &cells) > 0.0f)) continue;
        ++met;
        int startA = -1;
        int startB = -1;
        // The start cell is worked out from the original seed, since point has already been
        // overwritten by the search.
        approach::startSegments(a, b, pair.seed, startA, startB);
        EXPECT_EQ(startA, cells.startA);
        EXPECT_EQ(startB, cells.startB);
        EXPECT_TRUE(testsupport::sameBits(approach::cellMidpoint(a, b, cells.endA, cells.endB), point));
    }
    // Keeps the test from passing with nearly all pairs skipped; 30 drops make 30 × 29 = 870
    // ordered pairs.
    EXPECT_GT(met, 100u);
}

} // namespace
