#include "primitives/RandomPool.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "primitives/ForkExclusion.h"
#include "primitives/ProcessGeneration.h"
#include "primitives/SecureRandom.h"

namespace tqoauth::detail {
namespace {

constexpr std::size_t kPoolSize = 512;
constexpr unsigned kGeneratorStrength = 256;

// All zeros is an empty pool without a generator, which is what a child sees of a page wiped
// on fork.
struct Pool {
    unsigned char bytes[kPoolSize];
    std::size_t used;
    unsigned generation;  // forksSinceLoad() when filled
    bool filled;
    EVP_RAND_CTX* generator;  // the one this thread made, when this process made it
};

// A new CTR-DRBG (AES-256) for this thread, or null when OpenSSL cannot make one.
// It fills a pool several times faster than getrandom(2).
// It has no parent generator: the system seeds it, so it shares no lock with other threads.
// Only a process that was never forked makes one, since making it takes OpenSSL's locks.
// No fork happens while it is made, so a child never inherits those locks held.
EVP_RAND_CTX* newGenerator() {
    const ForkExclusion noForkMeanwhile;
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
        if (!isForkedChild()) EVP_RAND_CTX_free(_generator);
        OPENSSL_cleanse(_pool, sizeof(Pool));
        if (_mapped) munmap(_pool, _mappedSize);
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    Pool& pool() { return *_pool; }

    // Fills the pool from this thread's generator, which the first refill makes.
    // Without a generator, and in a forked child, the pool fills from getrandom(2).
    // A child neither uses, frees nor makes a generator: each would take OpenSSL's locks.
    // The parent's refills make no system call: the checks read memory only.
    void refill(unsigned generation) {
        Pool& pool = *_pool;
        if (_generator == nullptr || pool.generator != _generator ||
            pool.generation != generation) {
            if (isForkedChild()) {
                _generator = nullptr;
            } else if (_generator == nullptr) {
                _generator = newGenerator();
            }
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
    Pool& pool = threadPool.pool();
    const unsigned generation = forksSinceLoad();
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
