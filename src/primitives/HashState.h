// A running SHA-1, SHA-256 or SHA-512 hash over OpenSSL's low-level hash functions: a plain
// value, so that a state reached once (an HMAC key's padded blocks) is started from again by
// copying it, which allocates nothing.
#ifndef TQOAUTH_SRC_PRIMITIVES_HASHSTATE_H
#define TQOAUTH_SRC_PRIMITIVES_HASHSTATE_H

#include <cstddef>
#include <string_view>

#include "primitives/DigestAlgorithm.h"

#ifndef TQOAUTH_HAVE_LOW_LEVEL_HASHES
#error "TQOAUTH_HAVE_LOW_LEVEL_HASHES must say whether OpenSSL has its low-level hash functions"
#endif
namespace tqoauth::detail {

// Whether HashState computes `algorithm` as OpenSSL's EVP interfaces would: where OpenSSL's
// default provider serves the digest, it does so with the very functions HashState calls, so that
// calling them directly gives the same bytes without the provider's dispatch. Any other provider
// (FIPS, a hardware one, none) is used through EVP, as OpenSSL's configuration asks. Decided once,
// when first asked, as OpenSSL is configured then; always false without the low-level functions.
// A forked child that finds it undecided takes true without asking OpenSSL, whose locks a thread
// of the parent may have held at the fork.
[[nodiscard]] bool lowLevelHashesServe(DigestAlgorithm algorithm);

#if TQOAUTH_HAVE_LOW_LEVEL_HASHES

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

#endif

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HASHSTATE_H
