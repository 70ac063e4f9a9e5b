// Pair-search results kept from one origin estimate to the next.
//
// A pair's closest approach depends on its two start segments and on the
// points of the two trajectories the descent read (SearchFootprint). The
// memo keeps every pair's result with its footprint, and before each
// estimate compares every trajectory with the one of the last estimate. A
// result is taken again whole when the start lookups on today's
// trajectories give the same segments and both trajectories are the same
// bit for bit in the points the descent depended on — a change of length
// that leaves that part alone, an angle that only changes which pairs are
// searched. With the same start segments but a change inside that part —
// the descent ran to a trajectory's end and the length moved it, or a
// shorter trajectory cuts into the walk — the kept walk is followed to its
// first centre that sees the change and the descent resumed there. Other
// pairs are searched from their start cell.
#pragma once

#include "origin/pairs/ClosestApproach.h"

#include <osg/Vec3f>

#include <cstddef>
#include <cstdint>
#include <vector>

class WorkerPool;

class PairSearchMemo {
public:
    // Estimates with more pairs than this search every pair afresh: the memo
    // takes sizeof(Entry) = 72 B a pair (the descent's log 36 B of it), 72 MiB
    // at this many pairs, more than the trajectories themselves.
    static constexpr size_t kMaxPairs = size_t{1} << 20;

    // Starts an estimate whose pairs are (row, column), rows 0 to rowCount - 1
    // and columns 0 to columnCount - 1, over the trajectories `paths`: all to
    // all (`allToAll`) the pair of drops row and column, side against side
    // the upper drop `row` and the lower drop `column`, the paths being the
    // upper drops followed by the lower ones. `ids` tells the drops apart (one
    // per path).
    // Compares every trajectory with the same drop's at the last estimate (on
    // the pool, a drop a lane) and keeps a copy; another pairing, other drops
    // or another grid of pairs forget every result.
    void beginEstimate(const std::vector<approach::TrajectoryView>& paths, const std::vector<const void*>& ids,
                       bool allToAll, size_t rowCount, size_t columnCount, WorkerPool& pool);

    // approach::trajectoryIntersection of the pair (row, column) from `point`:
    // the kept result when it holds, else the kept search resumed, else a new
    // search; kept. Safe side by side for different rows.
    float search(size_t row, size_t column, osg::Vec3f& point);
    // The pair is not searched in this estimate; its result is forgotten, as
    // it is not compared with this estimate's trajectories.
    void skip(size_t row, size_t column) { entries_[row * columns_ + column].valid = false; }

    // Pairs of the last estimate whose kept result was taken again whole,
    // whose kept search was resumed, and that were searched in all.
    size_t reusedPairs() const { return total(&RowCounts::reused); }
    size_t resumedPairs() const { return total(&RowCounts::resumed); }
    size_t searchedPairs() const { return total(&RowCounts::searched); }

private:
    // The leading points that are the same as at the last estimate;
    // kUnchanged when the whole array is, its length included.
    static constexpr uint32_t kUnchanged = 0xffffffffu;

    struct Entry {
        osg::Vec3f point;      // `point` after the search (the seed when it failed)
        float distance = -1.0f;
        approach::SearchFootprint footprint;
        bool valid = false;
    };
    static_assert(sizeof(Entry) <= 72, "the memory a pair takes, as stated at kMaxPairs");
    struct Snapshot {
        const void* id = nullptr;
        std::vector<osg::Vec3f> points;
    };
    // How the pairs of one row were answered. Rows searched side by side
    // count into lines of their own: every pair of a row counts, and
    // neighbouring rows sharing a cache line slowed each lane by a third.
    struct alignas(64) RowCounts {
        size_t reused = 0;
        size_t resumed = 0;
        size_t searched = 0;
    };

    void compareWithSnapshot(size_t k, const approach::TrajectoryView& path, const void* id);
    // The sum of one of the rows' counts over the rows of the last estimate.
    size_t total(size_t RowCounts::*count) const;

    const std::vector<approach::TrajectoryView>* paths_ = nullptr;
    std::vector<Snapshot> snapshots_;
    std::vector<uint32_t> stablePoints_;
    std::vector<Entry> entries_;
    std::vector<RowCounts> rowCounts_;
    int pairing_ = -1; // 1 all to all, 0 side against side, -1 before the first estimate
    size_t rows_ = 0;
    size_t columns_ = 0;
};
