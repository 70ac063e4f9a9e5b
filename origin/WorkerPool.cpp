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
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::drain(Task task, void* context, size_t itemCount, int lane)
{
    for (size_t item = nextItem_.fetch_add(1, std::memory_order_relaxed); item < itemCount;
         item = nextItem_.fetch_add(1, std::memory_order_relaxed))
        task(context, item, lane);
}

void WorkerPool::run(size_t itemCount, Task task, void* context)
{
    if (itemCount == 0) return;
    if (workers_.empty()) {
        for (size_t item = 0; item < itemCount; ++item) task(context, item, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        assert(busyWorkers_ == 0 && "a loop of the pool runs inside another");
        task_ = task;
        context_ = context;
        itemCount_ = itemCount;
        nextItem_.store(0, std::memory_order_relaxed);
        busyWorkers_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    workAvailable_.notify_all();
    drain(task, context, itemCount, 0);
    // Every worker reports back, also one that found no item left, so that
    // none still holds the loop's task when this returns.
    std::unique_lock<std::mutex> lock(mutex_);
    workDone_.wait(lock, [this] { return busyWorkers_ == 0; });
}

void WorkerPool::workerLoop(int lane)
{
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        const Task task = task_;
        void* const context = context_;
        const size_t itemCount = itemCount_;
        lock.unlock();
        drain(task, context, itemCount, lane);
        lock.lock();
        if (--busyWorkers_ == 0) workDone_.notify_one();
    }
}

namespace threads {

int lanesFromText(const char* text, unsigned cores, std::string& problem)
{
    if (text == nullptr || *text == '\0') return 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    const bool wholeNumber = *end == '\0' && errno == 0 && text[0] >= '0' && text[0] <= '9';
    if (!wholeNumber || value > kMaxLanes) {
        problem = std::string("GORIX_THREADS=") + text + " ignored: expected 0 (one thread per core) or 1 to " +
                  std::to_string(kMaxLanes) + "; running without worker threads";
        return 1;
    }
    if (value == 0) {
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
