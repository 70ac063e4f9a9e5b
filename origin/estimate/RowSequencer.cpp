/*
 * Prepares and frees the storage around a run: begin comes before any of its rows is handed in,
 * releaseStorage between runs.
 */
#include "origin/estimate/RowSequencer.h"

namespace origin {

void RowSequencer::begin(size_t firstRow, size_t endRow)
{
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = firstRow;
    next_ = firstRow;
    // A reversed range becomes an empty one, so the unsigned subtraction below cannot wrap.
    end_ = endRow > firstRow ? endRow : firstRow;
    const size_t rows = end_ - first_;
    for (std::vector<osg::Vec3f>& row : waiting_) {
        if (row.capacity() == 0) continue;
        row.clear();
        spare_.push_back(std::move(row));
    }
    waiting_.clear();
    waiting_.resize(rows);
    isWaiting_.assign(rows, 0);
}

void RowSequencer::releaseStorage()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<osg::Vec3f>>().swap(spare_);
    for (std::vector<osg::Vec3f>& row : waiting_) std::vector<osg::Vec3f>().swap(row);
}

} // namespace origin
