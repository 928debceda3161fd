// Small random values, such as nonces, from a per-thread pool of secure random bytes.
#ifndef TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
#define TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H

#include <cstddef>

namespace tqoauth::detail {

// Fills `out` (at most a few dozen bytes) from a per-thread buffer that getrandom(2) refills in
// large blocks; asking the kernel for 16 bytes at a time costs more than the rest of a
// signature. A forked child never hands out its parent's bytes: the buffer lies in memory
// marked MADV_WIPEONFORK, which reads as zeros in any child however it was forked, and where
// the kernel lacks that, a pthread_atfork handler makes the child discard it.
void pooledSecureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
