/*
 * Keeps the books of an estimate run: pair counts, the running sum and what the deviation pass can
 * reuse. beginRun resets them; the lanes then count pairs and copy end cells side by side, while
 * takeFirstPass adds the rows one at a time in row order. The first row over the budget ends
 * keeping for the run, so the kept rows run unbroken from row 0.
 */
#include "origin/estimate/StreamedEstimate.h"

#include <chrono>

namespace origin {

int StreamedEstimate::partnerPairs(size_t partner) const
{
    int pairs = 0;
    for (const Lane& lane : lanes_) pairs += lane.partnerPairs[partner];
    return pairs;
}

size_t StreamedEstimate::rowsPerItem(size_t rows, size_t columns, int lanes)
{
    // Sixteen items a lane keep the lanes' loads even.
    const size_t items = 16 * static_cast<size_t>(std::max(lanes, 1));
    const size_t heldRows = std::max(kFewestTileRows, kTilePairs / std::max<size_t>(columns, 1));
    // With 20,000 partners the pair limit gives 524,288 / 20,000 = 26 rows; 3,000 rows of 3,000
    // partners on 8 lanes get 3,000 / 128 = 23.
    return std::max<size_t>(1, std::min({kTileRows, heldRows, rows / items}));
}

void StreamedEstimate::beginPass(PassOrder& pass, const PassShape& shape, size_t tiles, int lanes)
{
    const size_t pairs = (shape.endRow - shape.firstRow) * shape.columns;
    // The shapes are compared before the old one is overwritten below, else every pass would look
    // like a repeat.
    pass.handOut.begin(tiles, shape == pass.shape, lanes > 1 && pairs <= kReorderedPairs);
    pass.shape = shape;
}

uint64_t StreamedEstimate::steadyNanoseconds()
{
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

void StreamedEstimate::countPairs(size_t row, std::vector<size_t>& partners, Lane& lane)
{
    // No lock is needed: a row stays on one lane, while partners recur across lanes and are
    // counted per lane.
    rowPairs_[row] += static_cast<int>(partners.size());
    for (size_t partner : partners) ++lane.partnerPairs[partner];
    partners.clear();
}

void StreamedEstimate::beginRun(int laneCount, size_t rowCount, size_t partnerCount, bool givesEndCells)
{
    assert(laneCount >= 1 && "a pool has at least the caller's lane");
    lanes_.resize(static_cast<size_t>(laneCount));
    for (Lane& lane : lanes_) lane.partnerPairs.assign(partnerCount, 0);
    total_ = RowTotal();
    total_.sum.set(0.0f, 0.0f, 0.0f);
    rowPairs_.assign(rowCount, 0);
    // At most one point a pair: when every pair's point fits, the points are
    // kept, as they need nothing made again.
    const size_t pairs = rowCount * partnerCount;
    keepsCells_ = givesEndCells && pairs > pointBudget;
    kept_.clear();
    keptCells_.clear();
    if (keepsCells_) {
        kept_.shrink_to_fit();
        keptCells_.resize(rowCount);
    } else {
        // Room for all the points that may be kept, taken at once, so that
        // growing never holds two copies.
        kept_.reserve(std::min(pointBudget, pairs));
    }
    keptBytes_ = 0;
    keptRows_ = 0;
    keeping_ = true;
    holding_.store(true, std::memory_order_relaxed);
}

void StreamedEstimate::holdEndCells(size_t row, EndCellWriter& endCells)
{
    // Within a run holding only goes from true to false, so a row still held here wrote the cells
    // of all its column ranges.
    if (!holdsCells()) return;
    endCells.finish();
    keptCells_[row].assign(endCells.words().begin(), endCells.words().end());
}

void StreamedEstimate::releaseEndCells(size_t row)
{
    // keptCells_ is empty when points are kept instead, hence the bounds test.
    if (row < keptCells_.size()) std::vector<uint64_t>().swap(keptCells_[row]);
}

void StreamedEstimate::releaseLargeRows(size_t pairs)
{
    if (pairs <= pointBudget) return;
    for (Lane& lane : lanes_) std::vector<RowSlots>().swap(lane.rows);
    sequencer_.releaseStorage();
}

EndCellReader StreamedEstimate::keptCellsOf(size_t row) const
{
    assert(row < keptRows_ && keepsCells_ && "only kept rows have their end cells");
    return EndCellReader(keptCells_[row].data(), keptCells_[row].size());
}

void StreamedEstimate::takeFirstPass(size_t row, const std::vector<osg::Vec3f>& points)
{
    addRow(total_, points);
    if (!keeping_) {
        releaseEndCells(row);
        return;
    }
    const size_t budgetBytes = pointBudget * sizeof(osg::Vec3f);
    assert(keptBytes_ <= budgetBytes && "what is kept outgrew the budget");
    const size_t bytes = keepsCells_ ? keptCells_[row].size() * sizeof(uint64_t) : points.size() * sizeof(osg::Vec3f);
    // The subtraction cannot wrap, as keptBytes_ never exceeds the budget; a row that fills it
    // exactly is still kept.
    if (bytes > budgetBytes - keptBytes_) {
        keeping_ = false;
        // Relaxed order is enough: a lane that sees this late only copies cells that are released
        // when its row is taken.
        holding_.store(false, std::memory_order_relaxed);
        releaseEndCells(row);
        return;
    }
    keptBytes_ += bytes;
    if (!keepsCells_) kept_.insert(kept_.end(), points.begin(), points.end());
    keptRows_ = row + 1;
}

} // namespace origin
