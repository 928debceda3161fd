#include "AllocationCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace tqoauth::bench {
namespace {

// Benchmarks run on one thread; plain counters keep the measurement cheap.
std::size_t allocations = 0;
std::size_t bytesInUse = 0;
std::size_t peakBytesInUse = 0;
std::size_t baselineBytes = 0;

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
