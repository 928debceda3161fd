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

// OpenSSL's CTR-DRBG (AES-256), which fills a pool several times faster than getrandom(2). Each
// thread has its own, without a parent: it is seeded from the operating system directly, so it
// shares no lock with other threads or OpenSSL's own generators. Null when OpenSSL cannot make
// one. Only a process that was not forked comes here: making a generator fetches through
// OpenSSL's locks, and so does this initialisation, and in a child any of them may stay held by
// a parent's thread that was inside at the fork. Some are the whole process's, which a child
// takes for its own OpenSSL work (RSA signatures): no fork happens meanwhile.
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

    // Fills the pool from this thread's generator, made on the first refill; where OpenSSL
    // makes none, and in a forked child, from getrandom(2). A child neither goes on with the
    // parent's generator, whose stream the parent goes on with too, nor frees it, nor makes one
    // of its own: each would take locks that a parent's thread may have held at the fork. The
    // process is asked only when this thread has no generator, or the pool's page reads it as
    // null, or the fork generation has moved on, so the parent's refills make no system call.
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
