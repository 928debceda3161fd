#include "primitives/DigestOverEVP.h"

#include <openssl/evp.h>

#include <new>
#include <string>

#include "primitives/ForkedOpenSSLContext.h"
#include "primitives/OpenSSLError.h"
#include "primitives/PerForkedProcess.h"

namespace tqoauth::detail {
namespace {

// In a forked child, fetched once there, in its own context; a parent's thread inside the
// initialisation of the statics below at the fork would leave the child waiting for it forever.
const PerForkedProcess<EVP_MD*> digestsFetchedInChild[3];

EVP_MD* digestFetchedInChild(DigestAlgorithm algorithm) {
    return digestsFetchedInChild[static_cast<std::size_t>(algorithm)].get(
        [algorithm] {
            const std::string name(digestName(algorithm));
            return EVP_MD_fetch(openSSLContextForThisProcess(), name.c_str(), nullptr);
        },
        [](EVP_MD* unused) { EVP_MD_free(unused); });
}

// Fetched once per process: a fetch is a locked lookup in OpenSSL 3. Null when no provider has
// the digest.
EVP_MD* fetchedDigest(DigestAlgorithm algorithm) {
    if (isForkedChild()) return digestFetchedInChild(algorithm);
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

// Each thread keeps one context, which a digest borrows unless one is open on the thread already,
// so that a digest allocates nothing after the first.
struct ThreadContext {
    EVP_MD_CTX* context = nullptr;
    bool inUse = false;
    ~ThreadContext() { EVP_MD_CTX_free(context); }
};

thread_local ThreadContext threadContext;

}  // namespace

EVPDigest::EVPDigest(DigestAlgorithm algorithm) : _algorithm(algorithm) {
    if (threadContext.inUse) {
        _context = EVP_MD_CTX_new();
        _ownsContext = true;
    } else {
        if (threadContext.context == nullptr) threadContext.context = EVP_MD_CTX_new();
        _context = threadContext.context;
        if (_context != nullptr) threadContext.inUse = true;
    }
    if (_context == nullptr) throw std::bad_alloc();
    EVP_MD* digest = fetchedDigest(algorithm);
    if (digest == nullptr || EVP_DigestInit_ex(_context, digest, nullptr) != 1) fail();
}

EVPDigest::~EVPDigest() {
    if (_ownsContext) {
        EVP_MD_CTX_free(_context);
    } else {
        threadContext.inUse = false;
    }
}

void EVPDigest::fail() {
    if (_failure.empty()) {
        _failure = takeOpenSSLFailure("hashing with " + std::string(digestName(_algorithm)));
    }
}

void EVPDigest::update(std::string_view bytes) {
    if (bytes.empty() || !_failure.empty()) return;
    if (EVP_DigestUpdate(_context, bytes.data(), bytes.size()) != 1) fail();
}

std::optional<Digest> EVPDigest::finish() {
    Digest result;
    if (!_failure.empty()) return std::nullopt;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(_context, result.bytes.data(), &size) != 1) {
        fail();
        return std::nullopt;
    }
    result.size = size;
    return result;
}

}  // namespace tqoauth::detail
