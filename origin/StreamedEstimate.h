// The sums of an origin estimate taken row by row as the rows of pairs get
// searched, so that its memory stays linear in the drops.
//
// The estimate's mean is the single-precision sum of the points in pair
// order, which is row order, and its deviation the double sum of their
// squared distances from that mean, in the same order. The first pass
// searches every row on the pool and adds each row's points to the sum as
// soon as the rows before it are in (RowSequencer); it keeps the points of
// the leading rows while they fit in the point budget. The deviation then
// runs over the kept points and, for the rows past them, over a second pass
// that searches those rows again: the same searches give the same points,
// so both passes give the sums of one pass over all points, bit for bit.
// The pairs each drop met are counted per row and per lane, not listed.
//
// Units: metres; points in single precision.
#pragma once

#include "origin/OriginEstimate.h"
#include "origin/RowSequencer.h"
#include "origin/WorkerPool.h"

#include <osg/Vec3f>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace origin {

// The outcome of one estimate.
struct StreamedResult {
    int count = 0;          // points: the pairs that met
    osg::Vec3f mean;        // m, the mean of the points; not finite for none
    double deviation = 0.0; // m, their sample standard deviation; 0 for fewer than two
    bool searchedTwice = false; // the points did not fit in the budget: rows past the kept ones were searched again
};

class StreamedEstimate {
public:
    // Points kept for the deviation (12 B each, 96 MiB): up to about 3,400
    // drops all to all (at seven pairs in ten meeting) one pass does it all.
    static constexpr size_t kPointBudget = size_t{1} << 23;
    // Points the next estimates keep at most; 0 keeps none (every row is
    // searched twice when there are two points or more).
    size_t pointBudget = kPointBudget;

    // A lane searches up to kTileRows rows side by side, kTileColumns
    // partners at a time across all of them, so that each partner's
    // trajectory is read for several rows while it is in the core's cache.
    static constexpr size_t kTileRows = 8;
    static constexpr size_t kTileColumns = 256;

    // One row being searched: its points and partners so far.
    struct RowSlots {
        std::vector<osg::Vec3f> points;
        std::vector<size_t> partners;
    };
    // One lane's storage: the rows of its tile, and the pairs met by each
    // drop of the partner list in the rows this lane searched.
    struct Lane {
        std::vector<RowSlots> rows;
        std::vector<int> partnerPairs;
    };

    // Runs the estimate of the rows 0 to rowCount - 1, whose partners are
    // the indices 0 to partnerCount - 1. searchRow(row, columns, points,
    // partners, firstPass) appends the points of the row's pairs with a
    // partner in `columns` (ColumnRange) in pair order, and each pair's
    // partner index; it must give the same points on the second pass as on
    // the first (firstPass tells a pass that may go through a memo from one
    // that must not). progressOf(rows, secondPass) gives an object whose
    // rowDone(lane) is called after every row, on the row's lane. No rows, or
    // no point met: a count of 0 (and no deviation pass). The pair counts of
    // the first pass stay readable until the next run.
    template <class SearchRow, class ProgressOf>
    StreamedResult run(WorkerPool& pool, size_t rowCount, size_t partnerCount, SearchRow&& searchRow,
                       ProgressOf&& progressOf)
    {
        beginRun(pool.laneCount(), rowCount, partnerCount);
        {
            auto progress = progressOf(rowCount, false);
            searchRows(pool, 0, rowCount, partnerCount, [&](size_t row, ColumnRange columns, RowSlots& slots) {
                searchRow(row, columns, slots.points, slots.partners, true);
            }, [&](size_t row, const RowSlots& slots, Lane& lane) {
                rowPairs_[row] = static_cast<int>(slots.partners.size());
                for (size_t partner : slots.partners) ++lane.partnerPairs[partner];
            }, [&](size_t row, const std::vector<osg::Vec3f>& points) { takeFirstPass(row, points); }, progress);
        }
        StreamedResult result;
        result.count = total_.count;
        if (result.count == 0) return result;
        result.mean = meanOf(total_);
        double squaredSum = 0.0;
        if (result.count >= 2) {
            addSquaredDistances(squaredSum, kept_, result.mean);
            if (keptRows_ < rowCount) {
                result.searchedTwice = true;
                int counted = static_cast<int>(kept_.size());
                auto progress = progressOf(rowCount - keptRows_, true);
                searchRows(pool, keptRows_, rowCount, partnerCount, [&](size_t row, ColumnRange columns, RowSlots& slots) {
                    searchRow(row, columns, slots.points, slots.partners, false);
                }, [](size_t, const RowSlots&, Lane&) {}, [&](size_t, const std::vector<osg::Vec3f>& points) {
                    addSquaredDistances(squaredSum, points, result.mean);
                    counted += static_cast<int>(points.size());
                }, progress);
                assert(counted == result.count && "the second pass found other points than the first");
            }
        }
        result.deviation = deviationOf(squaredSum, result.count);
        return result;
    }

    // After a run: the pairs of row `row` that met, and the pairs the drop
    // of the partner list at `partner` met as a partner, over every row.
    int rowPairs(size_t row) const { return rowPairs_[row]; }
    int partnerPairs(size_t partner) const;
    // After a run: the leading rows whose points were kept.
    size_t keptRows() const { return keptRows_; }

private:
    // Clears the sums and counts of the last run and sizes the lanes.
    void beginRun(int laneCount, size_t rowCount, size_t partnerCount);
    // The first pass's step for the next row in row order: the sum, and the
    // kept points while the rows so far fit in the budget.
    void takeFirstPass(size_t row, const std::vector<osg::Vec3f>& points);

    // Rows a lane takes at a time for `rows` rows on `lanes` lanes: whole
    // tiles while every lane still gets many of them, else fewer.
    static size_t rowsPerItem(size_t rows, int lanes);

    // Searches rows firstRow to endRow - 1 on the pool in tiles of rows:
    // search(row, columns, slots) for each tile's rows a column range at a
    // time, then for each row in order searched(row, slots, lane) and
    // take(row, points) in row order.
    template <class Search, class Searched, class Take, class Progress>
    void searchRows(WorkerPool& pool, size_t firstRow, size_t endRow, size_t columnCount, Search&& search,
                    Searched&& searched, Take&& take, Progress& progress)
    {
        const size_t rows = endRow > firstRow ? endRow - firstRow : 0;
        const size_t tile = rowsPerItem(rows, pool.laneCount());
        sequencer_.begin(firstRow, endRow);
        pool.forEach((rows + tile - 1) / tile, [&](size_t item, int laneIndex) {
            Lane& lane = lanes_[static_cast<size_t>(laneIndex)];
            const size_t begin = firstRow + item * tile;
            const size_t end = std::min(begin + tile, endRow);
            if (lane.rows.size() < end - begin) lane.rows.resize(end - begin);
            for (size_t row = begin; row < end; ++row) {
                lane.rows[row - begin].points.clear();
                lane.rows[row - begin].partners.clear();
            }
            for (size_t first = 0; first < columnCount; first += kTileColumns) {
                const ColumnRange columns{first, first + kTileColumns};
                for (size_t row = begin; row < end; ++row) search(row, columns, lane.rows[row - begin]);
            }
            for (size_t row = begin; row < end; ++row) {
                RowSlots& slots = lane.rows[row - begin];
                searched(row, slots, lane);
                sequencer_.rowDone(row, slots.points, take);
                progress.rowDone(laneIndex);
            }
        });
        assert(sequencer_.nextRow() == std::max(firstRow, endRow) && "a row was never taken");
    }

    std::vector<Lane> lanes_;
    RowSequencer sequencer_;
    RowTotal total_;
    std::vector<int> rowPairs_;
    // The points of rows 0 to keptRows_ - 1, in pair order; keeping stops at
    // the first row that would take them past the budget.
    std::vector<osg::Vec3f> kept_;
    size_t keptRows_ = 0;
    bool keeping_ = true;
};

} // namespace origin
