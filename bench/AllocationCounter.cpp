#include "AllocationCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace tqoauth::bench {
namespace {

// Each thread counts what it allocates, so that rows running on several threads count per call
// without sharing a counter; plain counters keep the measurement cheap.
thread_local std::size_t allocations = 0;
thread_local std::size_t bytesInUse = 0;
thread_local std::size_t peakBytesInUse = 0;
thread_local std::size_t baselineBytes = 0;

void* allocate(std::size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    ++allocations;
    bytesInUse += malloc_usable_size(pointer);
    if (bytesInUse > peakBytesInUse) peakBytesInUse = bytesInUse;
    return pointer;
}

void release(void* pointer) {
    if (pointer == nullptr) return;
    bytesInUse -= malloc_usable_size(pointer);
    std::free(pointer);
}

}  // namespace

void startCountingAllocations() {
    allocations = 0;
    baselineBytes = bytesInUse;
    peakBytesInUse = bytesInUse;
}

AllocationCounts allocationCounts() { return {allocations, peakBytesInUse - baselineBytes}; }

}  // namespace tqoauth::bench

void* operator new(std::size_t size) { return tqoauth::bench::allocate(size); }
void* operator new[](std::size_t size) { return tqoauth::bench::allocate(size); }
void operator delete(void* pointer) noexcept { tqoauth::bench::release(pointer); }
void operator delete[](void* pointer) noexcept { tqoauth::bench::release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { tqoauth::bench::release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { tqoauth::bench::release(pointer); }
