#include "primitives/Hash.h"

#include <openssl/evp.h>

#include <new>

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

StreamedDigest::StreamedDigest(DigestAlgorithm algorithm)
    : _what("hashing with " + std::string(digestName(algorithm))) {
    _context = EVP_MD_CTX_new();
    if (_context == nullptr) throw std::bad_alloc();
    EVP_MD* digest = fetchedDigest(algorithm);
    if (digest == nullptr || EVP_DigestInit_ex(_context, digest, nullptr) != 1) fail(_what);
}

StreamedDigest::~StreamedDigest() { EVP_MD_CTX_free(_context); }

void StreamedDigest::fail(std::string_view step) {
    if (_failure.empty()) _failure = takeOpenSSLFailure(step);
}

void StreamedDigest::update(std::string_view bytes) {
    if (bytes.empty() || !_failure.empty()) return;
    if (EVP_DigestUpdate(_context, bytes.data(), bytes.size()) != 1) fail(_what);
}

std::optional<Digest> StreamedDigest::finish() {
    if (!_failure.empty()) return std::nullopt;
    Digest result;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(_context, result.bytes.data(), &size) != 1) {
        fail(_what);
        return std::nullopt;
    }
    result.size = size;
    return result;
}

std::optional<Digest> digestOf(DigestAlgorithm algorithm, std::string_view bytes,
                               std::string& failure) {
    StreamedDigest digest(algorithm);
    digest.update(bytes);
    std::optional<Digest> result = digest.finish();
    if (!result) failure = digest.failure();
    return result;
}

}  // namespace tqoauth::detail
