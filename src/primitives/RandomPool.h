// Small random values, such as nonces, from a per-thread pool of secure random bytes.
#ifndef TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
#define TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H

#include <cstddef>

namespace tqoauth::detail {

// Fills `out` (at most a few dozen bytes) from this thread's pool of secure random bytes.
// Each thread refills its pool in large blocks from a CTR-DRBG of its own, seeded by the system.
// Threads share no lock; drawing 16 bytes from OpenSSL per call costs more than a signature.
// Where OpenSSL cannot make a generator, the pool refills from getrandom(2).
// A forked child never hands out its parent's bytes: the pool's memory reads as zeros in it.
// (MADV_WIPEONFORK does that; where the kernel lacks it, a pthread_atfork handler does.)
// A child refills from getrandom(2) only, so it takes no lock a parent's thread may have held.
void pooledSecureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
