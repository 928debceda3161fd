// Bytes from the operating system's cryptographically secure generator.
#ifndef TQOAUTH_SRC_PRIMITIVES_SECURERANDOM_H
#define TQOAUTH_SRC_PRIMITIVES_SECURERANDOM_H

#include <cstddef>

namespace tqoauth::detail {

// Fills `out` from getrandom(2), which takes no lock a forked child could inherit held (as
// OpenSSL's shared generator does); other generators only where the kernel has no getrandom.
void secureRandomBytes(unsigned char* out, std::size_t size);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_SECURERANDOM_H
