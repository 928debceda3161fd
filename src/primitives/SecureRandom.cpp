#include "primitives/SecureRandom.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <random>

namespace tqoauth::detail {
namespace {

// For kernels without getrandom(2): OpenSSL's generator or, should it fail to seed, the C++
// library's device.
void fallbackRandomBytes(unsigned char* out, std::size_t size) {
    if (size <= INT_MAX && RAND_bytes(out, static_cast<int>(size)) == 1) return;
    std::random_device device;
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(device());
}

}  // namespace

void secureRandomBytes(unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            fallbackRandomBytes(out, size);
            return;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace tqoauth::detail
