// The order in which a loop's items are handed to the lanes of the pool:
// the items that took longest at the last run of the same loop first, so
// that the lanes run out of work at nearly the same time instead of one lane
// finishing a long item after the others are idle.
//
// Only the order of the work changes: what each item computes, and the
// order in which the results of the items are merged, stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace origin {

// The items 0 to nanoseconds.size() - 1 by their times (ns), longest first;
// items of equal times in increasing order. No items: an empty order.
void slowestFirst(const std::vector<uint64_t>& nanoseconds, std::vector<uint32_t>& order);

class HandOutOrder {
public:
    // Begins a run of `itemCount` items whose item k is the same work as
    // item k of the last run when `sameLoop` says so. With `reorder` and the
    // times of such a last run, hands them out slowest first; otherwise in
    // increasing order. Times of a loop that is not the same are forgotten.
    void begin(size_t itemCount, bool sameLoop, bool reorder);

    // The item handed out `k`-th (k below the item count).
    size_t itemAt(size_t k) const { return order_.empty() ? k : order_[k]; }

    // Item `item` of this run took `nanoseconds`; safe side by side for
    // different items.
    void noteTime(size_t item, uint64_t nanoseconds) { nanoseconds_[item] = nanoseconds; }

    // Whether this run's items are to be timed (noteTime) for the next run.
    bool timed() const { return timed_; }
    // Whether the items of this run are handed out slowest first.
    bool reordered() const { return !order_.empty(); }

private:
    std::vector<uint64_t> nanoseconds_; // per item, of the last run (0 when not timed)
    std::vector<uint32_t> order_;       // empty: increasing order
    bool timed_ = false;                // this run's items are timed into nanoseconds_
};

} // namespace origin
