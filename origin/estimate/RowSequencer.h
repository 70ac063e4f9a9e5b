// Rows of points that get done in any order, on any lane of the pool, handed
// on in row order: a row is taken as soon as every row before it was.
//
// The estimate's sums run point by point in pair order, which is row order;
// the sequencer lets them run while the rows are still being searched, so
// that a row's points need to be held only until the rows before it are done.
// The pool hands rows out in increasing order, so few rows wait at a time,
// or (a pass with few pairs) its slowest rows first, when all of its points
// might wait.
#pragma once

#include <osg/Vec3f>

#include <cassert>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace origin {

class RowSequencer {
public:
    // Begins a run over the rows `firstRow` to `endRow` - 1 (none when
    // endRow <= firstRow); a run left unfinished is forgotten. Storage of
    // rows that waited before is kept for rows to wait in.
    void begin(size_t firstRow, size_t endRow);

    // Row `row` (of this run, not given before) is done with `points`. Calls
    // take(r, points of r) for it and for every waiting row after it, in row
    // order, once every row before it was taken; otherwise keeps the points
    // until then, swapped out of `points`, which comes back empty (with the
    // storage of a row taken before, so that waiting allocates little). Safe
    // side by side for different rows; the calls of `take` run one at a time,
    // on whichever lane finished the row that completed the order.
    template <class Take>
    void rowDone(size_t row, std::vector<osg::Vec3f>& points, Take&& take)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        assert(row >= next_ && row < end_ && "a row outside the run, or one already taken");
        if (row != next_) {
            const size_t slot = row - first_;
            waiting_[slot].swap(points);
            isWaiting_[slot] = 1;
            if (!spare_.empty()) {
                points.swap(spare_.back());
                spare_.pop_back();
            }
            points.clear();
            return;
        }
        take(row, static_cast<const std::vector<osg::Vec3f>&>(points));
        ++next_;
        takeWaitingRows(take);
    }

    // Every row before this one was taken.
    size_t nextRow() const { return next_; }
    // Gives back the storage of the rows that waited, between runs.
    void releaseStorage();

private:
    // Takes the waiting rows from next_ on, in order, up to the first row not
    // yet done.
    template <class Take>
    void takeWaitingRows(Take& take)
    {
        while (next_ < end_ && isWaiting_[next_ - first_]) {
            const size_t slot = next_ - first_;
            take(next_, static_cast<const std::vector<osg::Vec3f>&>(waiting_[slot]));
            waiting_[slot].clear();
            spare_.push_back(std::move(waiting_[slot]));
            isWaiting_[slot] = 0;
            ++next_;
        }
    }

    std::mutex mutex_;
    size_t first_ = 0;
    size_t next_ = 0;
    size_t end_ = 0;
    // Per row of the run (index row - first_): its points while it waits.
    std::vector<std::vector<osg::Vec3f>> waiting_;
    std::vector<unsigned char> isWaiting_;
    // Storage of rows that waited and were taken, for the next row to wait:
    // the rows' storage is at most one vector a lane and a waiting row.
    std::vector<std::vector<osg::Vec3f>> spare_;
};

} // namespace origin
