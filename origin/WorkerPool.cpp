/*
 * Hands the items of one loop to the calling thread and to parked workers, and reads the thread
 * count from the environment. run publishes a loop under the mutex, wakes the workers and drains
 * items itself as lane 0. Threads claim items through one atomic word, and whoever finishes the
 * last item wakes run. One loop is published at a time, because the next overwrites the shared
 * fields.
 */
#include "origin/WorkerPool.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>

WorkerPool::WorkerPool(int laneCount)
{
    for (int lane = 1; lane < laneCount; ++lane) workers_.emplace_back(&WorkerPool::workerLoop, this, lane);
}

WorkerPool::~WorkerPool()
{
    {
        // Setting the flag under the mutex keeps a worker from testing it, missing the notice and
        // then sleeping forever, which would hang the join.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::drain(uint32_t loop, Task task, void* context, size_t itemCount, int lane)
{
    uint64_t next = nextItem_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(next >> 32) != loop) return;
        const size_t item = static_cast<uint32_t>(next);
        if (item >= itemCount) return;
        // A failed exchange reloads next, so the loop number and the bound are tested again before
        // another try.
        if (!nextItem_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) continue;
        task(context, item, lane);
        if (itemsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == itemCount) {
            // The lock orders the notice after the caller's test of the count.
            std::lock_guard<std::mutex> lock(mutex_);
            workDone_.notify_one();
        }
        next = nextItem_.load(std::memory_order_acquire);
    }
}

void WorkerPool::run(size_t itemCount, Task task, void* context)
{
    if (itemCount == 0) return;
    if (workers_.empty()) {
        for (size_t item = 0; item < itemCount; ++item) task(context, item, 0);
        return;
    }
    // The bound keeps the item index from carrying into the loop number: loop 3, item 5 is (3 <<
    // 32) + 5.
    assert(itemCount <= UINT32_MAX && "a loop of the pool has fewer than 2^32 items");
    uint32_t loop = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loop = ++loop_;
        task_ = task;
        context_ = context;
        itemCount_ = itemCount;
        itemsDone_.store(0, std::memory_order_relaxed);
        // Stored last, since a thread still in drain can claim items from here on without the
        // mutex; the count must already be zero.
        nextItem_.store(static_cast<uint64_t>(loop) << 32, std::memory_order_release);
    }
    workAvailable_.notify_all();
    drain(loop, task, context, itemCount, 0);
    // Workers that were slow to wake find nothing left and touch nothing of
    // this loop; the items in progress are waited for.
    std::unique_lock<std::mutex> lock(mutex_);
    workDone_.wait(lock, [&] { return itemsDone_.load(std::memory_order_acquire) == itemCount; });
}

void WorkerPool::workerLoop(int lane)
{
    uint32_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Comparing loop numbers catches a loop published while this worker was still draining,
        // whose notice it missed.
        workAvailable_.wait(lock, [&] { return stopping_ || loop_ != seen; });
        if (stopping_) return;
        seen = loop_;
        const Task task = task_;
        void* const context = context_;
        const size_t itemCount = itemCount_;
        lock.unlock();
        drain(seen, task, context, itemCount, lane);
        lock.lock();
    }
}

namespace threads {

int lanesFromText(const char* text, unsigned cores, std::string& problem)
{
    if (text == nullptr || *text == '\0') return 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // strtol accepts leading blanks and signs, so the first character must be a digit: "+4" and
    // "4x" are both refused.
    const bool wholeNumber = *end == '\0' && errno == 0 && text[0] >= '0' && text[0] <= '9';
    if (!wholeNumber || value > kMaxLanes) {
        problem = std::string("GORIX_THREADS=") + text + " ignored: expected 0 (one thread per core) or 1 to " +
                  std::to_string(kMaxLanes) + "; running without worker threads";
        return 1;
    }
    if (value == 0) {
        // hardware_concurrency may return 0 when the count is unknown.
        const unsigned lanes = cores == 0 ? 1u : cores;
        return lanes > static_cast<unsigned>(kMaxLanes) ? kMaxLanes : static_cast<int>(lanes);
    }
    return static_cast<int>(value);
}

int lanesFromEnvironment(std::string& problem)
{
    return lanesFromText(std::getenv("GORIX_THREADS"), std::thread::hardware_concurrency(), problem);
}

} // namespace threads
