#include "parallel/WorkerPool.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// One turn of a spin: the processor's pause, and at every eighth turn the
// core to any other thread that waits for it (on a machine with more
// threads than cores a spinning worker would hold the core that the thread
// it waits for needs); with none waiting the yield returns at once.
inline void relax(unsigned turn)
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
    if (turn % 8 == 7) std::this_thread::yield();
}

} // namespace

WorkerPool::WorkerPool(int laneCount)
{
    awake_.store(std::max(laneCount - 1, 0), std::memory_order_relaxed);
    for (int lane = 1; lane < laneCount; ++lane) workers_.emplace_back(&WorkerPool::workerLoop, this, lane);
}

WorkerPool::~WorkerPool()
{
    assert(eventDepth_.load() == 0 && "the pool outlives every event scope");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::drain(uint32_t loop, size_t itemCount, int lane)
{
    uint64_t next = nextItem_.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(next >> 32) != loop) return;
        const size_t item = static_cast<uint32_t>(next);
        if (item >= itemCount) return;
        if (!nextItem_.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) continue;
        // Holding an item of the loop, the loop's task stays in place until
        // this item is counted done.
        task_(context_, item, lane);
        if (itemsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == itemCount) {
            // The lock orders the notice after the caller's test of the count.
            std::lock_guard<std::mutex> lock(mutex_);
            workDone_.notify_one();
        }
        next = nextItem_.load(std::memory_order_acquire);
    }
}

void WorkerPool::beginEvent()
{
    if (workers_.empty()) return;
    if (eventDepth_.fetch_add(1, std::memory_order_seq_cst) != 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++eventGeneration_;
    }
    wakeSleepers(1);
}

void WorkerPool::endEvent()
{
    if (workers_.empty()) return;
    assert(eventDepth_.load(std::memory_order_relaxed) > 0 && "an event scope ends that never began");
    if (eventDepth_.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
    // A worker that wakes for the event decides so and counts itself awake
    // under the lock: past this point every later one sees the event over.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    // The spinning workers see the event over at their next look, within a
    // microsecond as a rule. One that waits for a core (a busy machine)
    // looks when it next runs, and is not waited for beyond kSpinMicroseconds.
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (unsigned turn = 0; awake_.load(std::memory_order_seq_cst) != 0 && Clock::now() < deadline; ++turn) relax(turn);
}

uint64_t WorkerPool::spinForLoop(uint32_t seen, size_t itemCount)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point latest = start + std::chrono::microseconds(kLongestSpinMicroseconds);
    Clock::time_point deadline = start + std::chrono::microseconds(kSpinMicroseconds);
    uint64_t published = published_.load(std::memory_order_acquire);
    for (unsigned turn = 0; eventDepth_.load(std::memory_order_seq_cst) > 0 && loopOf(published) == seen; ++turn) {
        relax(turn);
        const Clock::time_point now = Clock::now();
        // Until the other lanes finish this loop, the bound runs from now.
        if (itemsDone_.load(std::memory_order_acquire) != itemCount)
            deadline = std::min(latest, now + std::chrono::microseconds(kSpinMicroseconds));
        if (now >= deadline) break;
        published = published_.load(std::memory_order_acquire);
    }
    return published;
}

bool WorkerPool::sleepForLoop(uint32_t seen, uint32_t& generation, uint64_t& published)
{
    std::unique_lock<std::mutex> lock(mutex_);
    awake_.fetch_sub(1, std::memory_order_seq_cst);
    workAvailable_.wait(lock, [&] {
        const bool eventBegun = eventGeneration_ != generation && eventDepth_.load(std::memory_order_seq_cst) > 0;
        return stopping_ || loopOf(published_.load(std::memory_order_relaxed)) != seen || eventBegun;
    });
    awake_.fetch_add(1, std::memory_order_seq_cst);
    generation = eventGeneration_;
    published = published_.load(std::memory_order_relaxed);
    if (stopping_) return false;
    lock.unlock();
    // Whatever woke this worker holds for the other sleepers too: each woken
    // worker wakes the next ones, so that no thread pays for every wake.
    wakeSleepers(kWakesPassedOn);
    return true;
}

void WorkerPool::wakeSleepers(int count)
{
    // A notice that reaches a sleeper with nothing new for it is answered by
    // that sleeper going back to sleep, and passed on no further.
    for (int k = 0; k < count; ++k) workAvailable_.notify_one();
}

bool WorkerPool::spinUntilDone(size_t itemCount) const
{
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(kSpinMicroseconds);
    for (unsigned turn = 0; itemsDone_.load(std::memory_order_acquire) != itemCount; ++turn) {
        relax(turn);
        if (Clock::now() >= deadline) return false;
    }
    return true;
}

void WorkerPool::run(size_t itemCount, Task task, void* context, HostTask beside, void* besideContext)
{
    if (beside && (itemCount == 0 || workers_.empty())) beside(besideContext);
    if (itemCount == 0) return;
    if (workers_.empty()) {
        for (size_t item = 0; item < itemCount; ++item) task(context, item, 0);
        return;
    }
    assert(itemCount <= UINT32_MAX && "a loop of the pool has fewer than 2^32 items");
    const uint32_t loop = ++loop_;
    task_ = task;
    context_ = context;
    itemsDone_.store(0, std::memory_order_relaxed);
    nextItem_.store(static_cast<uint64_t>(loop) << 32, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        published_.store(static_cast<uint64_t>(loop) << 32 | itemCount, std::memory_order_release);
    }
    if (awake_.load(std::memory_order_seq_cst) != static_cast<int>(workers_.size())) wakeSleepers(1);
    if (beside) beside(besideContext);
    drain(loop, itemCount, 0);
    // Workers that were slow to wake find nothing left and touch nothing of
    // this loop; the items in progress are waited for.
    if (spinUntilDone(itemCount)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    workDone_.wait(lock, [&] { return itemsDone_.load(std::memory_order_acquire) == itemCount; });
}

void WorkerPool::workerLoop(int lane)
{
    uint32_t seen = 0;
    size_t itemCount = 0;
    uint32_t generation = 0;
    for (;;) {
        uint64_t published = spinForLoop(seen, itemCount);
        if (loopOf(published) == seen) {
            if (!sleepForLoop(seen, generation, published)) return;
            if (loopOf(published) == seen) continue; // an event began: spin for its first loop
        }
        seen = loopOf(published);
        itemCount = itemsOf(published);
        drain(seen, itemCount, lane);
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
