// The lock of one shard of a store that many threads share, and the cache line that keeps
// shards apart.
#ifndef TQOAUTH_SRC_VERIFY_SHARDLOCK_H
#define TQOAUTH_SRC_VERIFY_SHARDLOCK_H

#include <pthread.h>

#include <cstddef>
#include <mutex>

namespace tqoauth::detail {

// The cache line of the x86-64 and ARM cores servers run on. A shard that starts on a line of
// its own does not take the line from under a thread working in the next one.
constexpr std::size_t kCacheLineBytes = 64;

#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
// Held for a lookup and an insertion, well under a microsecond. A thread that finds it taken
// spins a little before it sleeps: its holder is about to let go, and a sleep and a wake-up
// cost two system calls, many times that wait.
class ShardLock {
public:
    ShardLock() = default;
    ~ShardLock() { pthread_mutex_destroy(&_mutex); }
    ShardLock(const ShardLock&) = delete;
    ShardLock& operator=(const ShardLock&) = delete;

    void lock() { pthread_mutex_lock(&_mutex); }
    void unlock() { pthread_mutex_unlock(&_mutex); }

private:
    pthread_mutex_t _mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};
#else
using ShardLock = std::mutex;
#endif

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_VERIFY_SHARDLOCK_H
