/*
 * Computes HMAC-SHA1 through OpenSSL and supplies Base64 text and random bytes. An HmacSha1 is
 * keyed by its constructor, fed by update() and read by finish(). It borrows its thread's context
 * when that is free, which saves allocating one per signature; one created while the context is
 * borrowed gets a context of its own.
 */
#include "primitives/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <new>
#include <random>

namespace tqoauth::detail {
namespace {

// Fetching an algorithm is a locked lookup in OpenSSL 3; doing it once keeps it off the
// signing path.
EVP_MAC* hmacAlgorithm() {
    // A failed fetch is remembered too: the null stays for the life of the process, and
    // newSha1Context() throws each time.
    static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    return algorithm;
}

EVP_MAC_CTX* newSha1Context() {
    EVP_MAC* algorithm = hmacAlgorithm();
    if (algorithm == nullptr) throw std::bad_alloc();
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(algorithm);
    if (context == nullptr) throw std::bad_alloc();
    char digestName[] = "SHA1";
    // The digest is set once and stays with the context, so the later EVP_MAC_init calls pass no
    // parameters.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_CTX_set_params(context, params) != 1) {
        EVP_MAC_CTX_free(context);
        throw std::bad_alloc();
    }
    return context;
}

struct ThreadContext {
    EVP_MAC_CTX* context = nullptr;
    bool inUse = false;
    // Runs at thread exit; freeing a null context does nothing.
    ~ThreadContext() { EVP_MAC_CTX_free(context); }
};

thread_local ThreadContext threadContext;

}  // namespace

HmacSha1::HmacSha1(std::string_view key) {
    // Sharing the context here would reset the computation that is still using it.
    if (threadContext.inUse) {
        _context = newSha1Context();
        _ownsContext = true;
    } else {
        if (threadContext.context == nullptr) threadContext.context = newSha1Context();
        _context = threadContext.context;
        _ownsContext = false;
    }
    // A null key would make OpenSSL keep the previous computation's key, so the empty key is
    // passed as a valid pointer with length zero.
    static const unsigned char kNoKeyBytes[1] = {0};
    const auto* keyBytes =
        key.empty() ? kNoKeyBytes : reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_MAC_init(_context, keyBytes, key.size(), nullptr) != 1) {
        if (_ownsContext) EVP_MAC_CTX_free(_context);
        throw std::bad_alloc();
    }
    // Set only after the init succeeded: no destructor runs for a constructor that throws, so a
    // flag set earlier would stay set.
    if (!_ownsContext) threadContext.inUse = true;
}

HmacSha1::~HmacSha1() {
    if (_ownsContext) {
        EVP_MAC_CTX_free(_context);
    } else {
        // The flag is the current thread's, so an HmacSha1 must be destroyed on the thread that
        // created it.
        threadContext.inUse = false;
    }
}

void HmacSha1::update(std::string_view bytes) {
    if (bytes.empty()) return;
    EVP_MAC_update(_context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Sha1Digest HmacSha1::finish() {
    Sha1Digest digest{};
    std::size_t written = 0;
    EVP_MAC_final(_context, digest.data(), &written, digest.size());
    return digest;
}

std::size_t writeBase64(char* out, const unsigned char* bytes, std::size_t size) {
    return static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), bytes, static_cast<int>(size)));
}

void appendBase64(std::string& out, const unsigned char* bytes, std::size_t size) {
    const std::size_t start = out.size();
    // A 20-byte digest gets 4 * 7 + 1 = 29 characters, the last for the NUL, and is then cut to
    // 28.
    out.resize(start + 4 * ((size + 2) / 3) + 1);
    out.resize(start + writeBase64(&out[start], bytes, size));
}

void secureRandomBytes(unsigned char* out, std::size_t size) {
    if (RAND_bytes(out, static_cast<int>(size)) == 1) return;
    // OpenSSL's generator could not be seeded; fall back to the operating system's.
    std::random_device device;
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(device());
}

}  // namespace tqoauth::detail
