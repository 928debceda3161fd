// Small random values, such as nonces, from a per-thread pool of secure random bytes.
#ifndef TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
#define TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H

#include <cstddef>

namespace tqoauth::detail {

// Fills `out` (at most a few dozen bytes) from a per-thread buffer that RAND_bytes refills in
// large blocks; asking OpenSSL for 16 bytes at a time costs more than the rest of a signature.
// The buffer is discarded in the child after fork(), so two processes never hand out the
// same bytes.
void pooledSecureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_RANDOMPOOL_H
