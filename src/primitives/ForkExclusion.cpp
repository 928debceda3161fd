#include "primitives/ForkExclusion.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace tqoauth::detail {
namespace {

// Sequentially consistent, as in Dekker's exclusion: a span counts itself, then looks for a fork;
// a fork announces itself, then looks for spans. One of the two always sees the other.
std::atomic<int> openSpans{0};
std::atomic<pid_t> forkingProcess{0};  // the process whose fork is under way; 0 for none

// A child that the raw system call forked, which runs no handler, may have counted spans open
// in its parent that never close in it: a fork there waits for them only so long.
constexpr auto kLongestWait = std::chrono::seconds(1);

bool forkUnderWayHere() {
    const pid_t forking = forkingProcess.load();
    return forking != 0 && forking == getpid();
}

void awaitOpenSpans() {
    forkingProcess.store(getpid());
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    while (openSpans.load() != 0 && std::chrono::steady_clock::now() < deadline) sched_yield();
}

void endFork() { forkingProcess.store(0); }

// Registered when the library is loaded, before any span can open.
const bool registered = pthread_atfork(awaitOpenSpans, endFork, endFork) == 0;

}  // namespace

ForkExclusion::ForkExclusion() {
    (void)registered;
    for (;;) {
        openSpans.fetch_add(1);
        if (!forkUnderWayHere()) return;
        openSpans.fetch_sub(1);
        while (forkUnderWayHere()) sched_yield();
    }
}

ForkExclusion::~ForkExclusion() { openSpans.fetch_sub(1); }

}  // namespace tqoauth::detail
