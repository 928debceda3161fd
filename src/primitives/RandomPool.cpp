#include "primitives/RandomPool.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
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
constexpr unsigned kGeneratorStrength = 256;

// Bumped in every child that fork() made, which makes every pool filled before the fork stale.
std::atomic<unsigned> forkGeneration{0};

void onForkInChild() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

void registerForkHandler() {
    static const bool registered = pthread_atfork(nullptr, nullptr, onForkInChild) == 0;
    (void)registered;
}

// All zeros is an empty pool without a generator, which is what a child sees of a page wiped
// on fork.
struct Pool {
    unsigned char bytes[kPoolSize];
    std::size_t used;
    unsigned generation;
    bool filled;
    EVP_RAND_CTX* generator;  // the one this thread made, when this process made it
};

// OpenSSL's CTR-DRBG (AES-256), which fills a pool several times faster than getrandom(2). Each
// thread has its own, without a parent: it is seeded from the operating system directly, so it
// shares no lock with other threads or OpenSSL's own generators that a forked child could
// inherit held. Null when OpenSSL cannot make one.
EVP_RAND_CTX* newGenerator() {
    static EVP_RAND* const algorithm = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
    if (algorithm == nullptr) return nullptr;
    EVP_RAND_CTX* generator = EVP_RAND_CTX_new(algorithm, nullptr);
    if (generator == nullptr) return nullptr;
    char cipher[] = "AES-256-CTR";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_RAND_instantiate(generator, kGeneratorStrength, 0, nullptr, 0, params) != 1) {
        EVP_RAND_CTX_free(generator);
        return nullptr;
    }
    return generator;
}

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
        EVP_RAND_CTX_free(_generator);
        OPENSSL_cleanse(_pool, sizeof(Pool));
        if (_mapped) munmap(_pool, _mappedSize);
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    Pool& pool() { return *_pool; }

    // Fills the pool from this thread's generator. A generator inherited from the parent, whose
    // state the parent shares, is dropped and a new one seeded: in a child the pool's page reads
    // it as null, or the fork generation has moved on. Where OpenSSL makes none, from getrandom.
    void refill(unsigned generation) {
        Pool& pool = *_pool;
        if (_generator == nullptr || pool.generator != _generator ||
            pool.generation != generation) {
            EVP_RAND_CTX_free(_generator);
            _generator = newGenerator();
            pool.generator = _generator;
        }
        if (_generator == nullptr || EVP_RAND_generate(_generator, pool.bytes, kPoolSize,
                                                       kGeneratorStrength, 0, nullptr, 0) != 1) {
            secureRandomBytes(pool.bytes, kPoolSize);
        }
        pool.used = 0;
        pool.generation = generation;
        pool.filled = true;
    }

private:
    Pool* _pool = nullptr;
    EVP_RAND_CTX* _generator = nullptr;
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
        threadPool.refill(generation);
    }
    std::memcpy(out, pool.bytes + pool.used, size);
    // Bytes handed out are wiped from the pool, so they cannot be handed out twice; plain stores
    // do, since the pool is read again.
    std::memset(pool.bytes + pool.used, 0, size);
    pool.used += size;
}

}  // namespace tqoauth::detail
