#include "primitives/HMACOverEVP.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <string>

#include "primitives/ForkedOpenSSLContext.h"
#include "primitives/OpenSSLError.h"
#include "primitives/PerForkedProcess.h"
#include "primitives/RememberedKey.h"

namespace tqoauth::detail {
namespace {

constexpr std::size_t kDigestCount = 3;

// Fetching an algorithm is a locked lookup in OpenSSL 3; doing it once per process keeps it off
// the signing path. A forked child fetches its own, in its own context. Null when no provider
// offers HMAC.
const PerForkedProcess<EVP_MAC*> hmacAlgorithms;

EVP_MAC* hmacAlgorithm() {
    return hmacAlgorithms.get(
        [] { return EVP_MAC_fetch(openSSLContextForThisProcess(), OSSL_MAC_NAME_HMAC, nullptr); },
        [](EVP_MAC* unused) { EVP_MAC_free(unused); });
}

// A context set up for `algorithm`, or null with `failure` set.
EVP_MAC_CTX* newContext(DigestAlgorithm algorithm, std::string& failure) {
    EVP_MAC* mac = hmacAlgorithm();
    if (mac == nullptr) {
        failure = takeOpenSSLFailure("fetching HMAC");
        return nullptr;
    }
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    if (context == nullptr) {
        failure = takeOpenSSLFailure("creating an HMAC context");
        return nullptr;
    }
    std::string name(digestName(algorithm));
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, name.data(), 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_CTX_set_params(context, params) != 1) {
        EVP_MAC_CTX_free(context);
        failure = takeOpenSSLFailure("choosing " + name + " for HMAC");
        return nullptr;
    }
    return context;
}

// A thread's MAC context, which keeps the state derived from its last key (hash and pads).
// A computation with the same key starts from that state: a signer signs with one key many times.
// The key is kept beside it to tell; it is wiped when replaced and when the thread ends.
// A forked child leaves its parent's context alone and makes its own.
struct ThreadContext {
    EVP_MAC_CTX* context = nullptr;
    unsigned madeAfterForks = 0;  // forksSinceLoad() when made
    bool inUse = false;
    RememberedKey key;
    ~ThreadContext() {
        if (madeAfterForks == forksSinceLoad()) EVP_MAC_CTX_free(context);
    }
};

thread_local std::array<ThreadContext, kDigestCount> threadContexts;

ThreadContext& threadContext(DigestAlgorithm algorithm) {
    return threadContexts[static_cast<std::size_t>(algorithm)];
}

}  // namespace

EVPHMAC::EVPHMAC(DigestAlgorithm algorithm, std::string_view key) : _algorithm(algorithm) {
    ThreadContext& shared = threadContext(algorithm);
    // A computation started while another is open on this thread gets a context of its own.
    if (shared.inUse) {
        _context = newContext(algorithm, _failure);
        _ownsContext = true;
    } else {
        const unsigned forks = forksSinceLoad();
        if (shared.context == nullptr || shared.madeAfterForks != forks) {
            shared.key.forget();
            shared.context = newContext(algorithm, _failure);
            shared.madeAfterForks = forks;
        }
        _context = shared.context;
    }
    if (_context == nullptr) return;
    if (!_ownsContext) {
        shared.inUse = true;
        // A null key makes OpenSSL start again from the state of the key it has.
        if (shared.key.is(key)) {
            if (EVP_MAC_init(_context, nullptr, 0, nullptr) != 1) fail("starting HMAC");
            return;
        }
        shared.key.forget();
    }
    // The empty key is passed as a valid pointer with length zero, so that OpenSSL does not
    // take it for the previous one.
    static const unsigned char kNoKeyBytes[1] = {0};
    const auto* keyBytes =
        key.empty() ? kNoKeyBytes : reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_MAC_init(_context, keyBytes, key.size(), nullptr) != 1) {
        fail("starting HMAC");
        return;
    }
    if (!_ownsContext) shared.key.remember(key);
}

EVPHMAC::~EVPHMAC() {
    if (_ownsContext) {
        EVP_MAC_CTX_free(_context);
    } else if (_context != nullptr) {
        threadContext(_algorithm).inUse = false;
    }
}

void EVPHMAC::fail(std::string_view step) {
    // A context that failed is keyed again by the next computation.
    if (!_ownsContext && _context != nullptr) threadContext(_algorithm).key.forget();
    if (_failure.empty()) _failure = takeOpenSSLFailure(step);
}

void EVPHMAC::update(std::string_view bytes) {
    if (bytes.empty() || !_failure.empty()) return;
    if (EVP_MAC_update(_context, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) != 1) {
        fail("feeding HMAC");
    }
}

std::optional<Digest> EVPHMAC::finish() {
    if (!_failure.empty()) return std::nullopt;
    Digest digest;
    if (EVP_MAC_final(_context, digest.bytes.data(), &digest.size, digest.bytes.size()) != 1) {
        fail("finishing HMAC");
        return std::nullopt;
    }
    return digest;
}

}  // namespace tqoauth::detail
