#include "primitives/ProcessGeneration.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace tqoauth::detail {
namespace {

std::atomic<unsigned> forkCount{0};

void countForkInChild() { forkCount.fetch_add(1, std::memory_order_relaxed); }

// Set up when the library is loaded, before any thread of the program can sign or fork, rather
// than on first use: a thread inside a function-local static's initialisation at a fork would
// leave the child waiting for it forever.
const ProcessGeneration loadedIn = [] {
    pthread_atfork(nullptr, nullptr, countForkInChild);
    return ProcessGeneration{getpid(), 0};
}();

}  // namespace

unsigned forksSinceLoad() { return forkCount.load(std::memory_order_relaxed); }

// getpid(2) asks the kernel each time (glibc keeps no copy since 2.25), so a child of the raw
// system call is told apart too.
ProcessGeneration currentProcessGeneration() { return {getpid(), forksSinceLoad()}; }

bool isForkedChild() { return currentProcessGeneration() != loadedIn; }

}  // namespace tqoauth::detail
