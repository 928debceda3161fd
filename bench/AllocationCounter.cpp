#include "AllocationCounter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tqoauth::bench {
namespace {

// Each thread counts what it allocates, so that rows running on several threads count per call
// without sharing a counter; plain counters keep the measurement cheap.
thread_local std::size_t allocations = 0;
thread_local std::size_t bytesInUse = 0;
thread_local std::size_t peakBytesInUse = 0;
thread_local std::size_t baselineBytes = 0;

// Each block carries its size in a header of its own, so that freeing it learns the size without
// asking the allocator, which would add a call per allocation to every timed row.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);

void* allocate(std::size_t size) {
    if (size > SIZE_MAX - kHeaderSize) throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(kHeaderSize + size));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    ++allocations;
    bytesInUse += size;
    if (bytesInUse > peakBytesInUse) peakBytesInUse = bytesInUse;
    return block + kHeaderSize;
}

void release(void* pointer) {
    if (pointer == nullptr) return;
    unsigned char* const block = static_cast<unsigned char*>(pointer) - kHeaderSize;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    bytesInUse -= size;
    std::free(block);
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
