// OpenSSL 3 marks the low-level hash functions deprecated in favour of EVP_MD_CTX, which goes
// through a provider and allocates for each copy of a context; builds of OpenSSL without them
// use EVP and leave this file out. The mark is suppressed in this file alone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "primitives/HashState.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace tqoauth::detail {

namespace {

template <typename Context>
constexpr bool fitsTheRoom() {
    return sizeof(Context) <= HashState::kStateBytes && alignof(Context) <= 8;
}
static_assert(fitsTheRoom<SHA_CTX>() && fitsTheRoom<SHA256_CTX>() && fitsTheRoom<SHA512_CTX>());

template <typename Context>
Context* as(unsigned char* state) {
    return reinterpret_cast<Context*>(state);
}

}  // namespace

// The low-level functions cannot fail on valid states, so their results are not checked.
HashState::HashState(DigestAlgorithm algorithm) : _algorithm(algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Init(as<SHA_CTX>(_state));
            break;
        case DigestAlgorithm::SHA256:
            SHA256_Init(as<SHA256_CTX>(_state));
            break;
        case DigestAlgorithm::SHA512:
            SHA512_Init(as<SHA512_CTX>(_state));
            break;
    }
}

void HashState::update(const void* bytes, std::size_t size) {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Update(as<SHA_CTX>(_state), bytes, size);
            break;
        case DigestAlgorithm::SHA256:
            SHA256_Update(as<SHA256_CTX>(_state), bytes, size);
            break;
        case DigestAlgorithm::SHA512:
            SHA512_Update(as<SHA512_CTX>(_state), bytes, size);
            break;
    }
}

std::size_t HashState::finish(unsigned char* out) {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Final(out, as<SHA_CTX>(_state));
            return SHA_DIGEST_LENGTH;
        case DigestAlgorithm::SHA256:
            SHA256_Final(out, as<SHA256_CTX>(_state));
            return SHA256_DIGEST_LENGTH;
        case DigestAlgorithm::SHA512:
            SHA512_Final(out, as<SHA512_CTX>(_state));
            return SHA512_DIGEST_LENGTH;
    }
    return 0;
}

void HashState::wipe() {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            OPENSSL_cleanse(as<SHA_CTX>(_state), sizeof(SHA_CTX));
            break;
        case DigestAlgorithm::SHA256:
            OPENSSL_cleanse(as<SHA256_CTX>(_state), sizeof(SHA256_CTX));
            break;
        case DigestAlgorithm::SHA512:
            OPENSSL_cleanse(as<SHA512_CTX>(_state), sizeof(SHA512_CTX));
            break;
    }
}

std::size_t HashState::blockSize(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::SHA512 ? SHA512_CBLOCK : SHA_CBLOCK;
}

}  // namespace tqoauth::detail
