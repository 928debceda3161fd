#include "primitives/RandomPool.h"

#include <openssl/crypto.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstring>

#include "primitives/Crypto.h"

namespace tqoauth::detail {
namespace {

constexpr std::size_t kPoolSize = 512;

// Bumped in every child process, which makes every pool filled before the fork stale.
std::atomic<unsigned> forkGeneration{0};

void onForkInChild() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

void registerForkHandler() {
    static const bool registered = pthread_atfork(nullptr, nullptr, onForkInChild) == 0;
    (void)registered;
}

struct Pool {
    std::array<unsigned char, kPoolSize> bytes;
    std::size_t used = kPoolSize;
    unsigned generation = 0;
    ~Pool() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

thread_local Pool pool;

}  // namespace

void pooledSecureRandomBytes(unsigned char* out, std::size_t size) {
    if (size > kPoolSize) {
        secureRandomBytes(out, size);
        return;
    }
    registerForkHandler();
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (pool.generation != generation || kPoolSize - pool.used < size) {
        secureRandomBytes(pool.bytes.data(), pool.bytes.size());
        pool.used = 0;
        pool.generation = generation;
    }
    std::memcpy(out, pool.bytes.data() + pool.used, size);
    // Bytes handed out are wiped from the pool, so they cannot be handed out twice.
    OPENSSL_cleanse(pool.bytes.data() + pool.used, size);
    pool.used += size;
}

}  // namespace tqoauth::detail
