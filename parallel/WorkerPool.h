// A fixed set of worker threads that share the items of one loop with the
// thread that asks for it, and return only when every item is done.
//
// The pool is made once (when the plug-in loads) and joined when it is
// destroyed. A loop's items are handed out one at a time in increasing order;
// each call learns its lane, the index of the thread running it, so that it
// can write to storage of its own. Nothing runs between loops.
//
// Waking a sleeping thread costs tens of microseconds, as much as a short
// loop's work. While an event is in progress (an EventScope lives), a worker
// that finishes a loop therefore waits for the next one spinning, for up to
// kSpinMicroseconds, before it sleeps, and the caller waits for the loop's
// last items the same way; when the event's last scope ends, the workers go
// to sleep at once (one that waits for a core, when it next runs).
//
// A wake-up costs the thread that gives it several microseconds a sleeper (on
// a virtual machine, tens), so sleepers are woken in a tree: the caller wakes
// one of them, and each woken one kWakesPassedOn more.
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

    // How long (µs) a worker waits spinning for the next loop of an event,
    // and the caller for the last items of a loop, before sleeping: longer
    // than the host's serial work between two loops of an event, as a rule,
    // and short enough that a worker spins for little when none comes.
    static constexpr int kSpinMicroseconds = 100;
    // A bound on one wait's spinning, while the other lanes finish the last
    // items of a loop and after: a loop of long items (the candidates of a
    // search) leaves its lanes that ran out of items asleep.
    static constexpr int kLongestSpinMicroseconds = 1000;
    // How many sleepers a woken worker wakes in its turn (the caller wakes
    // one when a loop or an event begins).
    static constexpr int kWakesPassedOn = 2;

    // One event's work: from its construction to its destruction the
    // workers wait spinning between loops (woken at the start, so that the
    // first loop finds them awake). Scopes may nest (on the calling thread);
    // the outermost one returns from its end once every worker sleeps, or
    // after kSpinMicroseconds when one of them waits for a core.
    class EventScope {
    public:
        explicit EventScope(WorkerPool& pool) : pool_(pool) { pool_.beginEvent(); }
        ~EventScope() { pool_.endEvent(); }
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        WorkerPool& pool_;
    };

    // Workers not asleep right now: 0 soon after an outermost EventScope has
    // ended, until the next loop or event wakes them.
    int awakeWorkers() const { return awake_.load(std::memory_order_seq_cst); }

    // Calls work(item, lane) for every item from 0 to itemCount - 1, each
    // exactly once, lane from 0 to laneCount() - 1 (the caller is lane 0), and
    // returns when every call has returned. No item at all returns at once.
    // Not to be called from inside a call of `work`.
    template <class Work>
    void forEach(size_t itemCount, Work&& work)
    {
        using WorkType = std::remove_reference_t<Work>;
        run(itemCount, [](void* context, size_t item, int lane) { (*static_cast<WorkType*>(context))(item, lane); },
            &work, nullptr, nullptr);
    }

    // forEach(itemCount, work), and beside() once on the caller's thread
    // while the other lanes start on the items, before the caller takes its
    // first item: work of the host's own (its scene) that reads nothing the
    // items write and writes nothing they read. No item at all, or no
    // thread: beside() first, then the items.
    template <class Work, class Beside>
    void forEach(size_t itemCount, Work&& work, Beside&& beside)
    {
        using WorkType = std::remove_reference_t<Work>;
        using BesideType = std::remove_reference_t<Beside>;
        run(itemCount, [](void* context, size_t item, int lane) { (*static_cast<WorkType*>(context))(item, lane); },
            &work, [](void* context) { (*static_cast<BesideType*>(context))(); }, &beside);
    }

private:
    using Task = void (*)(void* context, size_t item, int lane);
    using HostTask = void (*)(void* context);

    static uint32_t loopOf(uint64_t published) { return static_cast<uint32_t>(published >> 32); }
    static size_t itemsOf(uint64_t published) { return static_cast<uint32_t>(published); }

    // Runs the loop; beside (when not null) as forEach with it says.
    void run(size_t itemCount, Task task, void* context, HostTask beside, void* besideContext);
    void workerLoop(int lane);
    void beginEvent();
    void endEvent();
    // Spins while an event is in progress until a loop later than `seen`
    // (of `itemCount` items) is published: while other lanes still run that
    // loop's last items and for kSpinMicroseconds after, kLongestSpinMicroseconds
    // in all. Returns what it last read of published_; at once outside events.
    uint64_t spinForLoop(uint32_t seen, size_t itemCount);
    // Sleeps until a loop later than `seen` is published, an event begins
    // (and is still in progress) or the pool stops, and sets `published` to published_ as it then stands;
    // false when the pool stops. Passes the wake-up on to further sleepers. `generation` is the last event the worker
    // was woken for, updated.
    bool sleepForLoop(uint32_t seen, uint32_t& generation, uint64_t& published);
    // Wakes up to `count` sleeping workers, each of which, when it has
    // something to wake for, wakes kWakesPassedOn more (sleepForLoop).
    void wakeSleepers(int count);
    // Spins for up to kSpinMicroseconds until `itemCount` items are done;
    // whether they are.
    bool spinUntilDone(size_t itemCount) const;
    // Runs items of loop `loop` until none is left or another loop has begun.
    void drain(uint32_t loop, size_t itemCount, int lane);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable workDone_;
    // The loop being handed out: written by the caller before the loop is
    // published, read by a lane only once it has taken an item of the loop
    // (the caller writes the next loop's only after every item is done).
    Task task_ = nullptr;
    void* context_ = nullptr;
    uint32_t loop_ = 0; // counts the loops handed out (the caller's thread only)
    // Guarded by mutex_: the outermost event scopes begun, and the end of the pool.
    uint32_t eventGeneration_ = 0;
    bool stopping_ = false;
    // The last loop's number in the high half and its item count in the low
    // half; stored under mutex_, so that a worker going to sleep misses none.
    std::atomic<uint64_t> published_{0};
    // The loop's number in the high half, its next item in the low half: an
    // item is taken only together with the number of its loop, so that a
    // worker that wakes late never takes an item of a later loop for its own.
    std::atomic<uint64_t> nextItem_{0};
    std::atomic<size_t> itemsDone_{0};
    std::atomic<int> eventDepth_{0}; // event scopes alive (changed on the caller's thread only)
    std::atomic<int> awake_{0};      // workers not waiting in sleepForLoop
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
