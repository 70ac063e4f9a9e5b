// Pair-search results kept from one origin estimate to the next.
//
// A pair's closest approach depends on its seed, on its two start segments
// and on the points of the two trajectories the descent read
// (SearchFootprint). The memo keeps every pair's result with its seed and
// footprint, and before each estimate compares every trajectory with the one
// of the last estimate: a result is taken again only when the seed is the
// same bit for bit, the start lookups on today's trajectories give the same
// segments and both trajectories are the same bit for bit in the points the
// descent depended on — a change of length that leaves that part alone, an
// angle that only changes which pairs are searched. Everything else searches
// again.
#pragma once

#include "origin/ClosestApproach.h"

#include <osg/Vec3f>

#include <cstddef>
#include <cstdint>
#include <vector>

class WorkerPool;

class PairSearchMemo {
public:
    // Estimates with more pairs than this search every pair afresh: the memo
    // would take 48 B a pair, more than the trajectories themselves.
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
    // the kept result when it holds, else a new search, kept. Safe side by
    // side for different rows.
    float search(size_t row, size_t column, osg::Vec3f& point);
    // The pair is not searched in this estimate; its result is forgotten, as
    // it is not compared with this estimate's trajectories.
    void skip(size_t row, size_t column) { entries_[row * columns_ + column].valid = false; }

    // Pairs of the last estimate whose kept result was taken again.
    size_t reusedPairs() const;

private:
    // The leading points that are the same as at the last estimate;
    // kUnchanged when the whole array is, its length included.
    static constexpr uint32_t kUnchanged = 0xffffffffu;

    struct Entry {
        osg::Vec3f seed;
        osg::Vec3f point;      // `point` after the search (the seed when it failed)
        float distance = -1.0f;
        approach::SearchFootprint footprint;
        bool valid = false;
    };
    struct Snapshot {
        const void* id = nullptr;
        std::vector<osg::Vec3f> points;
    };

    // Whether the kept result of a pair holds for `seed` on trajectories a and
    // b, whose leading stableA and stableB points are as when it was made.
    static bool holds(const Entry& entry, const approach::TrajectoryView& a, const approach::TrajectoryView& b, uint32_t stableA,
                      uint32_t stableB, const osg::Vec3f& seed);
    void compareWithSnapshot(size_t k, const approach::TrajectoryView& path, const void* id);

    const std::vector<approach::TrajectoryView>* paths_ = nullptr;
    std::vector<Snapshot> snapshots_;
    std::vector<uint32_t> stablePoints_;
    std::vector<Entry> entries_;
    std::vector<size_t> reusedPerRow_;
    int pairing_ = -1; // 1 all to all, 0 side against side, -1 before the first estimate
    size_t rows_ = 0;
    size_t columns_ = 0;
};
