// Replaces the global operator new and delete with malloc and free that count.
#include "bench/AllocationCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

size_t allocationCount = 0;
size_t bytesAlive = 0;
size_t bytesPeak = 0;

void* countedAllocate(size_t size)
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    ++allocationCount;
    bytesAlive += malloc_usable_size(memory);
    if (bytesAlive > bytesPeak) bytesPeak = bytesAlive;
    return memory;
}

void countedRelease(void* memory)
{
    if (!memory) return;
    bytesAlive -= malloc_usable_size(memory);
    std::free(memory);
}

} // namespace

namespace allocation {

size_t count() { return allocationCount; }
size_t liveBytes() { return bytesAlive; }
size_t peakBytes() { return bytesPeak; }
void resetPeak() { bytesPeak = bytesAlive; }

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
void operator delete(void* memory, size_t) noexcept { countedRelease(memory); }
void operator delete[](void* memory, size_t) noexcept { countedRelease(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { countedRelease(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { countedRelease(memory); }
