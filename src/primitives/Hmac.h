// HMAC (RFC 2104) over OpenSSL libcrypto, fed in pieces.
#ifndef TQOAUTH_SRC_PRIMITIVES_HMAC_H
#define TQOAUTH_SRC_PRIMITIVES_HMAC_H

#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

#include "primitives/DigestAlgorithm.h"
#include "primitives/HashState.h"

namespace tqoauth::detail {

// An HMAC computation. Each thread keeps, for each digest, the state derived from the last key
// it computed with, which a computation with the same key starts from, so that a computation
// allocates nothing after the first. Where the low-level hash functions serve the digest (see
// lowLevelHashesServe), it is computed with them, their states copied as plain values; otherwise
// through EVP_MAC.
// OpenSSL's results are all checked: an allocation failure throws std::bad_alloc; any other
// failure makes finish() return std::nullopt, and failure() says what OpenSSL reported.
class Hmac {
public:
    // Starts a computation keyed with exactly the bytes of `key` (possibly none).
    Hmac(DigestAlgorithm algorithm, std::string_view key);
    ~Hmac();
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    void update(std::string_view bytes);
    // The MAC, or std::nullopt when OpenSSL failed at any step.
    [[nodiscard]] std::optional<Digest> finish();
    // Why the computation failed; empty while it has not.
    [[nodiscard]] const std::string& failure() const { return _failure; }

private:
    void startOverEVP(std::string_view key);
    void updateOverEVP(std::string_view bytes);
    std::optional<Digest> finishOverEVP();
    void releaseEVP();
    void fail(std::string_view step);

    DigestAlgorithm _algorithm;
    bool _overEVP;
#if TQOAUTH_HAVE_LOW_LEVEL_HASHES
    HashState _inner;  // from the key's inner padded block on
    HashState _outer;  // the key's outer padded block hashed
#endif
    EVP_MAC_CTX* _context = nullptr;
    bool _ownsContext = false;
    std::string _failure;
};

// The HMAC of `text` in one call; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] inline std::optional<Digest> hmacOf(DigestAlgorithm algorithm, std::string_view key,
                                                  std::string_view text, std::string& failure) {
    Hmac hmac(algorithm, key);
    hmac.update(text);
    std::optional<Digest> digest = hmac.finish();
    if (!digest) failure = hmac.failure();
    return digest;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HMAC_H
