// A fixed set of worker threads that share the items of one loop with the
// thread that asks for it, and return only when every item is done.
//
// The pool is made once (when the plug-in loads) and joined when it is
// destroyed. A loop's items are handed out one at a time in increasing order;
// each call learns its lane, the index of the thread running it, so that it
// can write to storage of its own. Nothing runs between loops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

class WorkerPool {
public:
    // Threads that share the work, the calling thread included; 1 or less
    // starts no thread at all and runs every loop on the caller.
    explicit WorkerPool(int laneCount);
    // Joins the worker threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The number of lanes (1 when the pool has no thread).
    int laneCount() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls work(item, lane) for every item from 0 to itemCount - 1, each
    // exactly once, lane from 0 to laneCount() - 1 (the caller is lane 0), and
    // returns when every call has returned. No item at all returns at once.
    // Not to be called from inside a call of `work`.
    template <class Work>
    void forEach(size_t itemCount, Work&& work)
    {
        using WorkType = std::remove_reference_t<Work>;
        run(itemCount, [](void* context, size_t item, int lane) { (*static_cast<WorkType*>(context))(item, lane); },
            &work);
    }

private:
    using Task = void (*)(void* context, size_t item, int lane);

    void run(size_t itemCount, Task task, void* context);
    void workerLoop(int lane);
    // Runs items of loop `loop` until none is left or another loop has begun.
    void drain(uint32_t loop, Task task, void* context, size_t itemCount, int lane);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable workDone_;
    // The loop being handed out, guarded by mutex_.
    Task task_ = nullptr;
    void* context_ = nullptr;
    size_t itemCount_ = 0;
    uint32_t loop_ = 0; // counts the loops handed out
    bool stopping_ = false;
    // The loop's number in the high half, its next item in the low half: an
    // item is taken only together with the number of its loop, so that a
    // worker that wakes late never takes an item of a later loop for its own.
    std::atomic<uint64_t> nextItem_{0};
    std::atomic<size_t> itemsDone_{0};
};

namespace threads {

// The lane count that the text of GORIX_THREADS asks for: null, empty or "1"
// give 1 (no thread), "0" one lane per core (`cores`, at least 1), a whole
// number N from 2 to kMaxLanes gives N. Anything else gives 1 and sets
// `problem` to a message naming the text; `problem` is left alone otherwise.
int lanesFromText(const char* text, unsigned cores, std::string& problem);

// lanesFromText on the environment variable GORIX_THREADS and the cores of
// this machine (std::thread::hardware_concurrency).
int lanesFromEnvironment(std::string& problem);

// A bound on the lanes, far above any core count this runs on: each lane is a
// thread with its own stack.
constexpr int kMaxLanes = 256;

} // namespace threads
