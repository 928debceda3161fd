// Counts heap allocations and the peak of heap bytes in use, through a replacement of the
// global operator new in the benchmark binary.
#ifndef TQOAUTH_BENCH_ALLOCATIONCOUNTER_H
#define TQOAUTH_BENCH_ALLOCATIONCOUNTER_H

#include <cstddef>

namespace tqoauth::bench {

struct AllocationCounts {
    std::size_t allocations;
    std::size_t peakBytes;  // above the bytes in use when counting started
};

// Starts counting this thread's allocations from zero; the peak restarts at the bytes in use now.
void startCountingAllocations();
[[nodiscard]] AllocationCounts allocationCounts();

}  // namespace tqoauth::bench

#endif  // TQOAUTH_BENCH_ALLOCATIONCOUNTER_H
