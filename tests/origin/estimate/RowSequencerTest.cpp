// Rows done in any order are taken in row order, each with its own points,
// as soon as every row before it is in; a run can start past row 0.
#include "origin/estimate/RowSequencer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A row's points: `count` points whose x is the row number.
std::vector<osg::Vec3f> pointsOfRow(size_t row, size_t count)
{
    return std::vector<osg::Vec3f>(count, osg::Vec3f(static_cast<float>(row), 0.0f, 0.0f));
}

struct Taken {
    size_t row;
    std::vector<osg::Vec3f> points;
};

TEST(RowSequencer, TakesRowsDoneOutOfOrderInRowOrderOnceTheRowsBeforeAreIn)
{
    origin::RowSequencer sequencer;
    std::vector<Taken> taken;
    const auto take = [&](size_t row, const std::vector<osg::Vec3f>& points) { taken.push_back({row, points}); };
    sequencer.begin(3, 8);
    // Rows 3 to 7 done as 5, 3, 7, 4, 6; row 5 has no points.
    const size_t order[] = {5, 3, 7, 4, 6};
    const size_t takenAfter[] = {0, 1, 1, 3, 5};
    for (size_t k = 0; k < 5; ++k) {
        std::vector<osg::Vec3f> points = pointsOfRow(order[k], order[k] == 5 ? 0 : order[k]);
        sequencer.rowDone(order[k], points, take);
        EXPECT_EQ(taken.size(), takenAfter[k]) << "after row " << order[k];
    }
    ASSERT_EQ(taken.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        const size_t row = 3 + k;
        EXPECT_EQ(taken[k].row, row);
        EXPECT_EQ(taken[k].points, pointsOfRow(row, row == 5 ? 0 : row)) << "row " << row;
    }
    EXPECT_EQ(sequencer.nextRow(), 8u);

    // A second run starts afresh, whatever the first left behind.
    taken.clear();
    sequencer.begin(0, 2);
    std::vector<osg::Vec3f> second = pointsOfRow(1, 2);
    sequencer.rowDone(1, second, take);
    EXPECT_TRUE(second.empty()) << "a waiting row's points stay with the sequencer";
    std::vector<osg::Vec3f> first = pointsOfRow(0, 1);
    sequencer.rowDone(0, first, take);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].points, pointsOfRow(0, 1));
    EXPECT_EQ(taken[1].points, pointsOfRow(1, 2));
}

} // namespace
