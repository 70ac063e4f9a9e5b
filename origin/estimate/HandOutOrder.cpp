/*
 * Turns the times noted during one run into the hand-out order of the next, then resets them to 0
 * for the run now starting.
 */
#include "origin/estimate/HandOutOrder.h"

#include <algorithm>
#include <cassert>

namespace origin {

void slowestFirst(const std::vector<uint64_t>& nanoseconds, std::vector<uint32_t>& order)
{
    assert(nanoseconds.size() <= UINT32_MAX && "the items of one loop fit in 32 bits");
    order.resize(nanoseconds.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(k);
    // Times 5, 9, 5 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return nanoseconds[a] > nanoseconds[b]; });
}

void HandOutOrder::begin(size_t itemCount, bool sameLoop, bool reorder)
{
    // Tested while timed_ still describes the last run.
    const bool timesHold = timed_ && sameLoop && nanoseconds_.size() == itemCount;
    if (reorder && timesHold)
        slowestFirst(nanoseconds_, order_);
    else
        order_.clear();
    timed_ = reorder;
    nanoseconds_.assign(itemCount, 0);
}

} // namespace origin
