// A running SHA-1, SHA-256 or SHA-512 hash over OpenSSL's low-level hash functions: a plain
// value, so that a state reached once (an HMAC key's padded blocks) is started from again by
// copying it, which allocates nothing.
#ifndef TQOAUTH_SRC_PRIMITIVES_HASHSTATE_H
#define TQOAUTH_SRC_PRIMITIVES_HASHSTATE_H

#include <cstddef>
#include <string_view>

#include "primitives/DigestAlgorithm.h"

namespace tqoauth::detail {

// Built only where OpenSSL has its low-level hash functions.
class HashState {
public:
    // The initial state of `algorithm`'s hash.
    explicit HashState(DigestAlgorithm algorithm);

    void update(const void* bytes, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Writes the digest of what was hashed to `out`, which has room for 64 bytes, and returns its
    // size; the state is spent.
    std::size_t finish(unsigned char* out);
    // Overwrites the state, which may depend on secrets, with zeros.
    void wipe();

    // The size of the blocks `algorithm` hashes: 64 bytes for SHA-1 and SHA-256, 128 for SHA-512.
    [[nodiscard]] static std::size_t blockSize(DigestAlgorithm algorithm);

    // Room for OpenSSL's SHA_CTX, SHA256_CTX or SHA512_CTX. Their declarations stay in
    // HashState.cpp, so that what suppresses OpenSSL's deprecation marks there holds nowhere else.
    static constexpr std::size_t kStateBytes = 216;

private:
    DigestAlgorithm _algorithm;
    alignas(8) unsigned char _state[kStateBytes]{};
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HASHSTATE_H
