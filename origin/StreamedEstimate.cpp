#include "origin/StreamedEstimate.h"

namespace origin {

int StreamedEstimate::partnerPairs(size_t partner) const
{
    int pairs = 0;
    for (const Lane& lane : lanes_) pairs += lane.partnerPairs[partner];
    return pairs;
}

size_t StreamedEstimate::rowsPerItem(size_t rows, int lanes)
{
    // Sixteen items a lane keep the lanes' loads even.
    const size_t items = 16 * static_cast<size_t>(std::max(lanes, 1));
    // On 4 lanes (64 items), 1000 rows give tiles of 15, 10000 the cap of 64, and 30 round down to
    // 0, raised to 1.
    return std::max<size_t>(1, std::min(kTileRows, rows / items));
}

void StreamedEstimate::beginRun(int laneCount, size_t rowCount, size_t partnerCount)
{
    assert(laneCount >= 1 && "a pool has at least the caller's lane");
    lanes_.resize(static_cast<size_t>(laneCount));
    for (Lane& lane : lanes_) lane.partnerPairs.assign(partnerCount, 0);
    total_ = RowTotal();
    total_.sum.set(0.0f, 0.0f, 0.0f);
    rowPairs_.assign(rowCount, 0);
    // At most one point a pair: room for all the points that may be kept,
    // taken at once, so that growing never holds two copies.
    kept_.clear();
    kept_.reserve(std::min(pointBudget, rowCount * partnerCount));
    keptRows_ = 0;
    keeping_ = true;
}

void StreamedEstimate::takeFirstPass(size_t row, const std::vector<osg::Vec3f>& points)
{
    addRow(total_, points);
    if (!keeping_) return;
    assert(kept_.size() <= pointBudget && "the kept points outgrew the budget");
    if (points.size() > pointBudget - kept_.size()) {
        keeping_ = false;
        return;
    }
    kept_.insert(kept_.end(), points.begin(), points.end());
    keptRows_ = row + 1;
}

} // namespace origin
