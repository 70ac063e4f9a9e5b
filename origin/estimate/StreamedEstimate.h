// The sums of an origin estimate taken row by row as the rows of pairs get
// searched, so that its memory stays linear in the drops.
//
// The estimate's mean is the single-precision sum of the points in pair
// order, which is row order, and its deviation the double sum of their
// squared distances from that mean, in the same order. The first pass
// searches every row on the pool and adds each row's points to the sum as
// soon as the rows before it are in (RowSequencer); it keeps what the
// deviation needs of the leading rows while it fits in the point budget:
// their points when every point of the estimate surely fits, else (when the
// searches can give them) the end cells of their pairs' searches in a few
// bits a pair (EndCellCode), from which the deviation pass makes each point
// again instead of searching. The rows past the kept ones are searched
// again: the same searches give the same points, so every way gives the
// sums of one pass over all points, bit for bit. The pairs each drop met are
// counted per row and per lane, not listed.
//
// Units: metres; points in single precision.
#pragma once

#include "origin/pairs/EndCellCode.h"
#include "origin/estimate/HandOutOrder.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/estimate/RowSequencer.h"
#include "parallel/WorkerPool.h"

#include <osg/Vec3f>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace origin {

// The outcome of one estimate.
struct StreamedResult {
    int64_t count = 0;      // points: the pairs that met
    osg::Vec3f mean;        // m, the mean of the points; not finite for none
    double deviation = 0.0; // m, their sample standard deviation; 0 for fewer than two
    bool searchedTwice = false; // the kept rows did not reach the last: rows past them were searched again
    size_t rowsRemade = 0;      // rows whose points the deviation made again from their end cells
};

class StreamedEstimate {
public:
    // What is kept for the deviation is at most the room of this many points
    // (12 B each, 96 MiB): the points of up to about 3,400 drops all to all
    // (at seven pairs in ten meeting), or the end cells of some 60 million
    // pairs (about 9,000 drops).
    static constexpr size_t kPointBudget = size_t{1} << 23;
    // The room of the points the next estimates keep at most; 0 keeps
    // nothing (every row is searched twice when there are two points or
    // more, unless it has no pair).
    size_t pointBudget = kPointBudget;

    // A lane searches up to kTileRows rows side by side, kTileColumns
    // partners at a time across all of them, so that each partner's
    // trajectory (its running sums, points and segment columns, some 7 kB
    // at 170 points) is read for many rows while it is in the core's
    // cache; the rows' points wait in the lane until the tile is done.
    static constexpr size_t kTileRows = 64;
    static constexpr size_t kTileColumns = 32;
    // A tile's rows hold at most one point a pair until the tile is done,
    // and the tiles done ahead of their turn wait with theirs: so that what
    // the lanes hold stays a few MiB however many partners a row has, a
    // tile has no more rows than this many pairs allow (12 B a point, 6 MiB),
    // and no fewer than kFewestTileRows, under which the partners'
    // trajectories are read from memory too often.
    static constexpr size_t kTilePairs = size_t{1} << 19;
    static constexpr size_t kFewestTileRows = 16;

    // On more than one lane, a pass of at most this many pairs hands its
    // tiles out slowest first (by their times in the last run of the same
    // pass), so that no lane is left with a long tile while the others are
    // idle. The rows done ahead of their turn wait in the sequencer: at most
    // one point a pair, 3 MiB at this many pairs. Larger passes hand their
    // tiles out in row order, so that few rows wait.
    static constexpr size_t kReorderedPairs = size_t{1} << 18;

    // The clock the tiles of a timed pass are timed with: nanoseconds on a
    // clock that never goes back. Only the order the next run hands its
    // tiles out in depends on it, never a sum, count or point; tests give a
    // clock of their own so that the order is theirs to predict. Default:
    // steadyNanoseconds.
    using TileClock = uint64_t (*)();
    TileClock tileClock = steadyNanoseconds;
    // std::chrono::steady_clock's time, in nanoseconds.
    static uint64_t steadyNanoseconds();

    // One row being searched: its points so far, the partners of its last
    // column range (counted and forgotten after each), the outcomes of its
    // searches, and in the deviation pass the reader of its kept ones.
    struct RowSlots {
        std::vector<osg::Vec3f> points;
        std::vector<size_t> partners;
        EndCellWriter endCells;
        EndCellReader keptCells;
    };
    // One lane's storage: the rows of its tile, and the pairs met by each
    // drop of the partner list in the rows this lane searched.
    struct Lane {
        std::vector<RowSlots> rows;
        std::vector<int> partnerPairs;
    };

    // Runs the estimate of the rows 0 to rowCount - 1, whose partners are
    // the indices 0 to partnerCount - 1. searchRow(row, columns, points,
    // partners, firstPass, endCells) appends the points of the row's pairs
    // with a partner in `columns` (ColumnRange) in pair order, and each
    // pair's partner index; it must give the same points on the second pass
    // as on the first (firstPass tells a pass that may go through a memo from
    // one that must not). With `givesEndCells` it writes, when `endCells` is
    // not null, the outcome of every pair it searched, and remakeRow(row,
    // columns, keptCells, points) makes the same points again from them
    // (searchAllToAllRow and remakeAllToAllRow, for instance); without, the
    // estimate keeps points. progressOf(rows, secondPass) gives an object
    // whose rowDone(lane) is called after every row, on the row's lane. No
    // rows, or no point met: a count of 0 (and no deviation pass). The pair
    // counts of the first pass stay readable until the next run.
    template <class SearchRow, class RemakeRow, class ProgressOf>
    StreamedResult run(WorkerPool& pool, size_t rowCount, size_t partnerCount, bool givesEndCells,
                       SearchRow&& searchRow, RemakeRow&& remakeRow, ProgressOf&& progressOf)
    {
        return run(pool, rowCount, partnerCount, givesEndCells, searchRow, remakeRow, progressOf, [] {});
    }
    // run() above, and beside() once on the caller's thread while the other
    // lanes search the first pass's rows (WorkerPool::forEach with beside),
    // also when there are no rows.
    template <class SearchRow, class RemakeRow, class ProgressOf, class Beside>
    StreamedResult run(WorkerPool& pool, size_t rowCount, size_t partnerCount, bool givesEndCells,
                       SearchRow&& searchRow, RemakeRow&& remakeRow, ProgressOf&& progressOf, Beside&& beside)
    {
        beginRun(pool.laneCount(), rowCount, partnerCount, givesEndCells);
        {
            auto progress = progressOf(rowCount, false);
            searchRows(pool, 0, rowCount, partnerCount, firstPass_, beside, [&](size_t row, ColumnRange columns, RowSlots& slots, Lane& lane) {
                searchRow(row, columns, slots.points, slots.partners, true, holdsCells() ? &slots.endCells : nullptr);
                countPairs(row, slots.partners, lane);
            }, [&](size_t row, RowSlots& slots, Lane&) { holdEndCells(row, slots.endCells); },
               [&](size_t row, const std::vector<osg::Vec3f>& points) { takeFirstPass(row, points); }, progress);
        }
        StreamedResult result;
        result.count = total_.count;
        if (result.count == 0) {
            keptCells_.clear();
            releaseLargeRows(rowCount * partnerCount);
            return result;
        }
        result.mean = meanOf(total_);
        double squaredSum = 0.0;
        if (result.count >= 2) {
            addSquaredDistances(squaredSum, kept_, result.mean);
            // Kept cells: every row in the pass, the kept ones made again.
            const size_t firstRow = keepsCells_ ? 0 : keptRows_;
            result.searchedTwice = keptRows_ < rowCount;
            result.rowsRemade = keepsCells_ ? keptRows_ : 0;
            if (firstRow < rowCount) {
                int64_t counted = static_cast<int64_t>(kept_.size());
                const auto take = [&](size_t, const std::vector<osg::Vec3f>& points) {
                    addSquaredDistances(squaredSum, points, result.mean);
                    counted += static_cast<int64_t>(points.size());
                };
                const auto search = [&](size_t row, ColumnRange columns, RowSlots& slots, Lane&) {
                    if (row >= keptRows_) {
                        searchRow(row, columns, slots.points, slots.partners, false, nullptr);
                        slots.partners.clear();
                        return;
                    }
                    if (columns.first == 0) slots.keptCells = keptCellsOf(row);
                    remakeRow(row, columns, slots.keptCells, slots.points);
                };
                const auto searched = [&](size_t row, RowSlots&, Lane&) { releaseEndCells(row); };
                if (result.searchedTwice) {
                    auto progress = progressOf(rowCount - firstRow, true);
                    searchRows(pool, firstRow, rowCount, partnerCount, deviationPass_, [] {}, search, searched,
                               take, progress);
                } else {
                    Silent silent;
                    searchRows(pool, firstRow, rowCount, partnerCount, deviationPass_, [] {}, search, searched,
                               take, silent);
                }
                assert(counted == result.count && "the deviation pass found other points than the first");
            }
        }
        keptCells_.clear();
        releaseLargeRows(rowCount * partnerCount);
        result.deviation = deviationOf(squaredSum, result.count);
        return result;
    }

    // After a run: the pairs of row `row` that met, and the pairs the drop
    // of the partner list at `partner` met as a partner, over every row.
    int rowPairs(size_t row) const { return rowPairs_[row]; }
    int partnerPairs(size_t partner) const;
    // After a run: the leading rows whose points or end cells were kept.
    size_t keptRows() const { return keptRows_; }

private:
    // The progress of a pass nobody watches.
    struct Silent {
        void rowDone(int) {}
    };

    // Adds the pairs of `partners` (met in one column range of row `row`) to
    // the row's and the lane's counts, and empties it.
    void countPairs(size_t row, std::vector<size_t>& partners, Lane& lane);
    // Clears the sums and counts of the last run and sizes the lanes; the run
    // keeps end cells when the searches give them and the points might not
    // fit in the budget.
    void beginRun(int laneCount, size_t rowCount, size_t partnerCount, bool givesEndCells);
    // The first pass's step for the next row in row order: the sum, and the
    // kept points or end cells while the rows so far fit in the budget.
    void takeFirstPass(size_t row, const std::vector<osg::Vec3f>& points);
    // On the row's lane, before the row is taken: a copy of its finished end
    // cells for takeFirstPass to keep, while keeping has not stopped.
    void holdEndCells(size_t row, EndCellWriter& endCells);
    // Whether the rows being searched write their end cells: the run keeps
    // cells and keeping has not stopped (once it stops, a row that wrote
    // part of its cells is not held).
    bool holdsCells() const { return keepsCells_ && holding_.load(std::memory_order_relaxed); }
    // The storage of row `row`'s end cells, given back.
    void releaseEndCells(size_t row);
    // After a run of `pairs` pairs: past the point budget, the rows' storage
    // in the lanes and the sequencer (tens of MB for tens of thousands of
    // drops) is given back rather than held until the next estimate, which
    // allocates it again at a cost far below its searches'. Smaller runs, a
    // panel event's among them, keep theirs.
    void releaseLargeRows(size_t pairs);
    // A reader of row `row`'s kept end cells from its first pair.
    EndCellReader keptCellsOf(size_t row) const;

    // Rows a lane takes at a time for `rows` rows of `columns` partners on
    // `lanes` lanes: whole tiles (kTileRows, fewer for long rows, see
    // kTilePairs) while every lane still gets many of them, else fewer.
    static size_t rowsPerItem(size_t rows, size_t columns, int lanes);

    // The rows, partners and tiles of a pass, and the order its tiles are
    // handed out in: a pass of the same shape as the last one has the same
    // rows in each tile, so the last one's tile times stand for its own.
    struct PassShape {
        size_t firstRow = 0;
        size_t endRow = 0;
        size_t columns = 0;
        size_t rowsPerTile = 0;
        bool operator==(const PassShape& other) const
        {
            return firstRow == other.firstRow && endRow == other.endRow && columns == other.columns &&
                   rowsPerTile == other.rowsPerTile;
        }
    };
    struct PassOrder {
        PassShape shape;
        HandOutOrder handOut;
    };
    // Begins `pass` for `shape` of `tiles` tiles on `lanes` lanes: slowest
    // first with lanes to balance and at most kReorderedPairs pairs, else in
    // row order.
    static void beginPass(PassOrder& pass, const PassShape& shape, size_t tiles, int lanes);

    // Searches rows firstRow to endRow - 1 on the pool in tiles of rows:
    // search(row, columns, slots, lane) for each tile's rows a column range
    // at a time, then for each row in order searched(row, slots, lane) and
    // take(row, points) in row order.
    // The tiles are handed out in the order `pass` gives, timed when it
    // times them; beside() runs on the caller as WorkerPool::forEach runs it.
    template <class Beside, class Search, class Searched, class Take, class Progress>
    void searchRows(WorkerPool& pool, size_t firstRow, size_t endRow, size_t columnCount, PassOrder& pass,
                    Beside&& beside, Search&& search, Searched&& searched, Take&& take, Progress& progress)
    {
        const size_t rows = endRow > firstRow ? endRow - firstRow : 0;
        const size_t tile = rowsPerItem(rows, columnCount, pool.laneCount());
        const size_t tiles = (rows + tile - 1) / tile;
        beginPass(pass, PassShape{firstRow, endRow, columnCount, tile}, tiles, pool.laneCount());
        sequencer_.begin(firstRow, endRow);
        const bool timed = pass.handOut.timed();
        pool.forEach(tiles, [&](size_t handedOut, int laneIndex) {
            const size_t item = pass.handOut.itemAt(handedOut);
            const uint64_t started = timed ? tileClock() : 0;
            Lane& lane = lanes_[static_cast<size_t>(laneIndex)];
            const size_t begin = firstRow + item * tile;
            const size_t end = std::min(begin + tile, endRow);
            if (lane.rows.size() < end - begin) lane.rows.resize(end - begin);
            for (size_t row = begin; row < end; ++row) {
                // At most a point a pair: room for all at once, so that the
                // rows held never carry the slack of a grown vector.
                lane.rows[row - begin].points.clear();
                lane.rows[row - begin].points.reserve(columnCount);
                lane.rows[row - begin].partners.clear();
                lane.rows[row - begin].endCells.clear();
            }
            for (size_t first = 0; first < columnCount; first += kTileColumns) {
                const ColumnRange columns{first, first + kTileColumns};
                for (size_t row = begin; row < end; ++row) search(row, columns, lane.rows[row - begin], lane);
            }
            for (size_t row = begin; row < end; ++row) {
                RowSlots& slots = lane.rows[row - begin];
                searched(row, slots, lane);
                sequencer_.rowDone(row, slots.points, take);
                progress.rowDone(laneIndex);
            }
            if (timed) pass.handOut.noteTime(item, nanosecondsBetween(started, tileClock()));
        }, beside);
        assert(sequencer_.nextRow() == std::max(firstRow, endRow) && "a row was never taken");
    }

    // Nanoseconds from `start` to `end` (0 for a clock that went back).
    static uint64_t nanosecondsBetween(uint64_t start, uint64_t end) { return end > start ? end - start : 0; }

    std::vector<Lane> lanes_;
    PassOrder firstPass_;
    PassOrder deviationPass_;
    RowSequencer sequencer_;
    RowTotal total_;
    std::vector<int> rowPairs_;
    // The points of rows 0 to keptRows_ - 1, in pair order, or (keepsCells_)
    // their end cells, a code a row; keeping stops at the first row that
    // would take them past the budget.
    std::vector<osg::Vec3f> kept_;
    bool keepsCells_ = false;
    std::vector<std::vector<uint64_t>> keptCells_;
    size_t keptBytes_ = 0;
    size_t keptRows_ = 0;
    bool keeping_ = true;
    // keeping_ as the lanes read it while rows are searched.
    std::atomic<bool> holding_{true};
};

} // namespace origin
