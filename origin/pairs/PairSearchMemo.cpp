/*
 * Carries closest-approach results from one estimate to the next. beginEstimate finds how many
 * leading points of each trajectory are unchanged, and search weighs those counts against a pair's
 * footprint to reuse, resume or restart its descent. So beginEstimate must finish before the first
 * search, and the paths vector passed to it must outlive the searches, since only its address is
 * kept.
 */
#include "origin/pairs/PairSearchMemo.h"

#include "parallel/WorkerPool.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T>
bool sameBits(const T& a, const T& b)
{
    // Comparing bytes is stricter than ==: 0.0f and -0.0f count as different, while a NaN matches
    // an identical NaN.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The number of leading entries of `kept` and `now` (`count` of them) that
// are the same bit for bit; PairSearchMemo's kUnchanged when all are and the
// lengths agree.
template <class T>
uint32_t stablePrefix(const std::vector<T>& kept, const T* now, size_t count, uint32_t unchanged)
{
    const size_t common = std::min(kept.size(), count);
    size_t k = 0;
    while (k < common && sameBits(kept[k], now[k])) ++k;
    // Five kept points that all match the first five of seven give 5, not `unchanged`, because the
    // lengths differ.
    if (k == common && kept.size() == count) return unchanged;
    return static_cast<uint32_t>(k);
}

// Makes `kept` a copy of `now`, rewriting only what follows the stable part.
template <class T>
void keepCopy(std::vector<T>& kept, const T* now, size_t count, uint32_t stable, uint32_t unchanged)
{
    if (stable == unchanged) return;
    kept.resize(count);
    std::copy(now + stable, now + count, kept.begin() + stable);
}

} // namespace

void PairSearchMemo::compareWithSnapshot(size_t k, const approach::TrajectoryView& path, const void* id)
{
    Snapshot& kept = snapshots_[k];
    // A different drop in slot k has nothing in common with the old copy, so a stable count of 0
    // makes keepCopy rewrite it all.
    if (kept.id != id) {
        kept.id = id;
        kept.points.clear();
        stablePoints_[k] = 0;
    } else {
        stablePoints_[k] = stablePrefix(kept.points, path.points, path.pointCount, kUnchanged);
    }
    keepCopy(kept.points, path.points, path.pointCount, stablePoints_[k], kUnchanged);
}

void PairSearchMemo::beginEstimate(const std::vector<approach::TrajectoryView>& paths, const std::vector<const void*>& ids,
                                   bool allToAll, size_t rowCount, size_t columnCount, WorkerPool& pool)
{
    paths_ = &paths;
    const int pairing = allToAll ? 1 : 0;
    const bool sameGrid = pairing == pairing_ && rowCount == rows_ && columnCount == columns_;
    if (!sameGrid) {
        pairing_ = pairing;
        rows_ = rowCount;
        columns_ = columnCount;
        entries_.assign(rowCount * columnCount, Entry());
    }
    snapshots_.resize(paths.size());
    stablePoints_.resize(paths.size());
    // Both vectors are sized beforehand, so each call writes only its own element k and needs no
    // lock.
    pool.forEach(paths.size(), [&](size_t k, int) { compareWithSnapshot(k, paths[k], ids[k]); });
    rowCounts_.assign(rowCount, RowCounts());
}

float PairSearchMemo::search(size_t row, size_t column, osg::Vec3f& point)
{
    const size_t a = row;
    // Side against side, with 3 rows, column 1 is path 4: the lower drops follow the upper ones.
    const size_t b = pairing_ == 1 ? column : rows_ + column;
    Entry& entry = entries_[row * columns_ + column];
    RowCounts& counts = rowCounts_[row];
    const approach::TrajectoryView& pathA = (*paths_)[a];
    const approach::TrajectoryView& pathB = (*paths_)[b];
    ++counts.searched;
    if (pathA.pointCount < 2 || pathB.pointCount < 2) {
        // Nothing to look up: the search ends before its first cell.
        entry.valid = true;
        entry.distance = approach::trajectoryIntersection(pathA, pathB, point, &entry.footprint);
        return entry.distance;
    }

    int startA = 0;
    int startB = 0;
    approach::startSegments(pathA, pathB, point, startA, startB);
    const uint32_t stableA = stablePoints_[a];
    const uint32_t stableB = stablePoints_[b];
    const approach::SearchFootprint& kept = entry.footprint;
    // Must be read before `valid` is set below, or a skipped pair's stale footprint would pass.
    const bool sameStart = entry.valid && kept.startA == startA && kept.startB == startB;
    entry.valid = true;
    if (sameStart && approach::keptSearchHolds(kept, stableA, stableB)) {
        ++counts.reused;
        // After a failed search (negative distance) the caller keeps its own seed, not the one
        // stored earlier.
        if (!(entry.distance < 0.0f)) point = entry.point;
        return entry.distance;
    }
    if (sameStart) {
        uint32_t movesTakenOver = 0;
        entry.distance = approach::resumeSearch(pathA, pathB, point, entry.footprint, stableA, stableB, movesTakenOver);
        // A resume that takes over no moves is counted only as searched.
        if (movesTakenOver > 0) ++counts.resumed;
    } else {
        entry.distance = approach::searchFromStart(pathA, pathB, startA, startB, point, entry.footprint);
    }
    entry.point = point;
    return entry.distance;
}

// The counts are plain integers, so read them once the rows' searches have ended.
size_t PairSearchMemo::total(size_t RowCounts::*count) const
{
    size_t sum = 0;
    for (const RowCounts& counts : rowCounts_) sum += counts.*count;
    return sum;
}
