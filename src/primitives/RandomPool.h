// Small random values, such as nonces, from a per-thread pool of secure random bytes.
#ifndef TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
#define TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H

#include <cstddef>

namespace tqoauth::detail {

// Fills `out` (at most a few dozen bytes) from a per-thread buffer refilled in large blocks by a
// per-thread instance of OpenSSL's CTR-DRBG, seeded from the operating system and sharing no
// lock with other threads (getrandom(2) where OpenSSL cannot make one); asking for 16 bytes at a
// time costs more than the rest of a signature. A forked child never hands out its parent's
// bytes: they lie in memory marked MADV_WIPEONFORK, which reads as zeros in any child however it
// was forked, and where the kernel lacks that, a pthread_atfork handler makes the child discard
// them. A child refills from getrandom(2) alone, taking no lock that a thread of the parent may
// have held at the fork: it neither continues its parent's generator nor makes one.
void pooledSecureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
