// HMAC (RFC 2104) over OpenSSL libcrypto, fed in pieces.
#ifndef TQOAUTH_SRC_PRIMITIVES_HMAC_H
#define TQOAUTH_SRC_PRIMITIVES_HMAC_H

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"
#include "primitives/HashBackends.h"

namespace tqoauth::detail {

// An HMAC computation, by the backend HashBackends.h chooses.
// Each thread keeps, per digest, the state derived from its last key; the same key starts there.
// So a computation allocates nothing after the first.
// An allocation failure throws std::bad_alloc.
// Any other OpenSSL failure makes finish() return std::nullopt, and failure() says what it was.
class HMAC {
public:
    // Starts a computation keyed with exactly the bytes of `key` (possibly none).
    HMAC(DigestAlgorithm algorithm, std::string_view key)
        : _backend(startFirstServing<HMACBackend>(algorithm, key)) {}

    void update(std::string_view bytes);
    // The MAC, or std::nullopt when OpenSSL failed at any step.
    [[nodiscard]] std::optional<Digest> finish();
    // Why the computation failed; empty while it has not.
    [[nodiscard]] const std::string& failure() const;

private:
    HMACBackend _backend;
};

// The HMAC of `text` in one call; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] inline std::optional<Digest> hmacOf(DigestAlgorithm algorithm, std::string_view key,
                                                  std::string_view text, std::string& failure) {
    HMAC hmac(algorithm, key);
    hmac.update(text);
    std::optional<Digest> digest = hmac.finish();
    if (!digest) failure = hmac.failure();
    return digest;
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HMAC_H
