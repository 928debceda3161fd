#include "primitives/HashState.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <string>

namespace tqoauth::detail {

bool lowLevelHashesServe(DigestAlgorithm algorithm) {
#if TQOAUTH_HAVE_LOW_LEVEL_HASHES
    static const std::array<bool, 3> served = [] {
        // A digest no provider has leaves errors behind: they are the probe's, not the caller's.
        ERR_set_mark();
        std::array<bool, 3> result{};
        for (const DigestAlgorithm each :
             {DigestAlgorithm::SHA1, DigestAlgorithm::SHA256, DigestAlgorithm::SHA512}) {
            const std::string name(digestName(each));
            EVP_MD* digest = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
            const OSSL_PROVIDER* provider =
                digest != nullptr ? EVP_MD_get0_provider(digest) : nullptr;
            result[static_cast<std::size_t>(each)] =
                provider != nullptr &&
                std::string_view(OSSL_PROVIDER_get0_name(provider)) == "default";
            EVP_MD_free(digest);
        }
        ERR_pop_to_mark();
        return result;
    }();
    return served[static_cast<std::size_t>(algorithm)];
#else
    (void)algorithm;
    return false;
#endif
}

#if TQOAUTH_HAVE_LOW_LEVEL_HASHES

// The low-level functions cannot fail on valid states, so their results are not checked.
HashState::HashState(DigestAlgorithm algorithm) : _algorithm(algorithm), _state{} {
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Init(&_state.sha1);
            break;
        case DigestAlgorithm::SHA256:
            SHA256_Init(&_state.sha256);
            break;
        case DigestAlgorithm::SHA512:
            SHA512_Init(&_state.sha512);
            break;
    }
}

void HashState::update(const void* bytes, std::size_t size) {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Update(&_state.sha1, bytes, size);
            break;
        case DigestAlgorithm::SHA256:
            SHA256_Update(&_state.sha256, bytes, size);
            break;
        case DigestAlgorithm::SHA512:
            SHA512_Update(&_state.sha512, bytes, size);
            break;
    }
}

std::size_t HashState::finish(unsigned char* out) {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            SHA1_Final(out, &_state.sha1);
            return SHA_DIGEST_LENGTH;
        case DigestAlgorithm::SHA256:
            SHA256_Final(out, &_state.sha256);
            return SHA256_DIGEST_LENGTH;
        case DigestAlgorithm::SHA512:
            SHA512_Final(out, &_state.sha512);
            return SHA512_DIGEST_LENGTH;
    }
    return 0;
}

void HashState::wipe() {
    switch (_algorithm) {
        case DigestAlgorithm::SHA1:
            OPENSSL_cleanse(&_state.sha1, sizeof _state.sha1);
            break;
        case DigestAlgorithm::SHA256:
            OPENSSL_cleanse(&_state.sha256, sizeof _state.sha256);
            break;
        case DigestAlgorithm::SHA512:
            OPENSSL_cleanse(&_state.sha512, sizeof _state.sha512);
            break;
    }
}

std::size_t HashState::blockSize(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::SHA512 ? SHA512_CBLOCK : SHA_CBLOCK;
}

#endif

}  // namespace tqoauth::detail
