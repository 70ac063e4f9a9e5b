// Replaces the global operator new and delete with malloc and free that count.
#include "bench/AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic: the worker threads of the threaded figures allocate too.
std::atomic<size_t> allocationCount{0};
// Sums usable sizes, which can exceed the sizes asked for. Allocation and release both measure
// with malloc_usable_size, so a block takes off exactly what it added.
std::atomic<size_t> bytesAlive{0};
std::atomic<size_t> bytesPeak{0};

// Raises the peak to `alive` when it is below.
void raisePeak(size_t alive)
{
    size_t peak = bytesPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak` with the current value, so the loop tests again and stops
    // once another thread has stored a peak at least as high.
    while (alive > peak && !bytesPeak.compare_exchange_weak(peak, alive, std::memory_order_relaxed)) {
    }
}

void* countedAllocate(size_t size)
{
    // malloc(0) may return null, which the next line would take for exhausted memory; one byte
    // gives a zero-size request a real pointer.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    const size_t usable = malloc_usable_size(memory);
    // fetch_add returns the sum before the addition, so `usable` is added again: with 100 bytes
    // alive, a block of 24 offers 124 as the peak.
    raisePeak(bytesAlive.fetch_add(usable, std::memory_order_relaxed) + usable);
    return memory;
}

void countedRelease(void* memory)
{
    if (!memory) return;
    // The size has to be read while the block is still allocated, so this comes before free.
    bytesAlive.fetch_sub(malloc_usable_size(memory), std::memory_order_relaxed);
    std::free(memory);
}

} // namespace

namespace allocation {

size_t count() { return allocationCount.load(std::memory_order_relaxed); }
size_t liveBytes() { return bytesAlive.load(std::memory_order_relaxed); }
size_t peakBytes() { return bytesPeak.load(std::memory_order_relaxed); }
void resetPeak() { bytesPeak.store(bytesAlive.load(std::memory_order_relaxed), std::memory_order_relaxed); }

} // namespace allocation

void* operator new(size_t size) { return countedAllocate(size); }
void* operator new[](size_t size) { return countedAllocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAllocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { countedRelease(memory); }
void operator delete[](void* memory) noexcept { countedRelease(memory); }
// The size passed in is ignored: the count goes by the block's usable size, as in the unsized
// forms.
void operator delete(void* memory, size_t) noexcept { countedRelease(memory); }
void operator delete[](void* memory, size_t) noexcept { countedRelease(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { countedRelease(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { countedRelease(memory); }
