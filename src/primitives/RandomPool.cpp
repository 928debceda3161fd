#include "primitives/RandomPool.h"

#include <openssl/crypto.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "primitives/SecureRandom.h"

namespace tqoauth::detail {
namespace {

constexpr std::size_t kPoolSize = 512;

// Bumped in every child that fork() made, which makes every pool filled before the fork stale.
std::atomic<unsigned> forkGeneration{0};

void onForkInChild() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

void registerForkHandler() {
    static const bool registered = pthread_atfork(nullptr, nullptr, onForkInChild) == 0;
    (void)registered;
}

// All zeros is an empty pool, which is what a child sees of a page wiped on fork.
struct Pool {
    unsigned char bytes[kPoolSize];
    std::size_t used;
    unsigned generation;
    bool filled;
};

#ifdef MADV_WIPEONFORK
constexpr int kWipeOnFork = MADV_WIPEONFORK;
#else
constexpr int kWipeOnFork = 0;
#endif

// The pool of one thread: a page of its own marked MADV_WIPEONFORK where the kernel has it,
// otherwise ordinary memory that only the fork generation guards.
class ThreadPool {
public:
    ThreadPool() {
        const long pageSize = sysconf(_SC_PAGESIZE);
        _mappedSize = pageSize > 0 && static_cast<std::size_t>(pageSize) >= sizeof(Pool)
                          ? static_cast<std::size_t>(pageSize)
                          : sizeof(Pool);
        void* page = kWipeOnFork == 0 ? MAP_FAILED
                                      : mmap(nullptr, _mappedSize, PROT_READ | PROT_WRITE,
                                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED && madvise(page, _mappedSize, kWipeOnFork) == 0) {
            _pool = static_cast<Pool*>(page);
            _mapped = true;
        } else {
            if (page != MAP_FAILED) munmap(page, _mappedSize);
            _fallback = std::make_unique<Pool>();
            _pool = _fallback.get();
        }
        std::memset(_pool, 0, sizeof(Pool));
    }
    ~ThreadPool() {
        OPENSSL_cleanse(_pool, sizeof(Pool));
        if (_mapped) munmap(_pool, _mappedSize);
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    Pool& pool() { return *_pool; }

private:
    Pool* _pool = nullptr;
    std::unique_ptr<Pool> _fallback;
    std::size_t _mappedSize = 0;
    bool _mapped = false;
};

thread_local ThreadPool threadPool;

}  // namespace

void pooledSecureRandomBytes(unsigned char* out, std::size_t size) {
    if (size > kPoolSize) {
        secureRandomBytes(out, size);
        return;
    }
    registerForkHandler();
    Pool& pool = threadPool.pool();
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (!pool.filled || pool.generation != generation || kPoolSize - pool.used < size) {
        secureRandomBytes(pool.bytes, kPoolSize);
        pool.used = 0;
        pool.generation = generation;
        pool.filled = true;
    }
    std::memcpy(out, pool.bytes + pool.used, size);
    // Bytes handed out are wiped from the pool, so they cannot be handed out twice.
    OPENSSL_cleanse(pool.bytes + pool.used, size);
    pool.used += size;
}

}  // namespace tqoauth::detail
