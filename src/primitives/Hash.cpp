#include "primitives/Hash.h"

#include <openssl/evp.h>

#include "primitives/OpenSSLError.h"

namespace tqoauth::detail {
namespace {

// Fetched once per process: a fetch is a locked lookup in OpenSSL 3. Null when no provider has
// the digest.
EVP_MD* fetchedDigest(DigestAlgorithm algorithm) {
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    switch (algorithm) {
        case DigestAlgorithm::SHA1:
            return sha1;
        case DigestAlgorithm::SHA256:
            return sha256;
        case DigestAlgorithm::SHA512:
            return sha512;
    }
    return nullptr;
}

}  // namespace

std::optional<Digest> digestOf(DigestAlgorithm algorithm, std::string_view bytes,
                               std::string& failure) {
    const std::string what = "hashing with " + std::string(digestName(algorithm));
    EVP_MD* digest = fetchedDigest(algorithm);
    if (digest == nullptr) {
        failure = takeOpenSSLFailure(what);
        return std::nullopt;
    }
    Digest result;
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), result.bytes.data(), &size, digest, nullptr) != 1) {
        failure = takeOpenSSLFailure(what);
        return std::nullopt;
    }
    result.size = size;
    return result;
}

}  // namespace tqoauth::detail
