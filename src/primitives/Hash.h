// Message digests (SHA-1, SHA-256, SHA-512) over OpenSSL libcrypto.
#ifndef TQOAUTH_SRC_PRIMITIVES_HASH_H
#define TQOAUTH_SRC_PRIMITIVES_HASH_H

#include <optional>
#include <string>
#include <string_view>

#include "primitives/DigestAlgorithm.h"
#include "primitives/HashBackends.h"

namespace tqoauth::detail {

// A digest fed in pieces, computed as HashBackends.h chooses, so that a digest allocates nothing
// after the first. Allocation failures throw std::bad_alloc; any other failure of OpenSSL makes
// finish() return std::nullopt with failure() saying why.
class StreamedDigest {
public:
    explicit StreamedDigest(DigestAlgorithm algorithm)
        : _backend(startFirstServing<DigestBackend>(algorithm)) {}

    void update(std::string_view bytes);
    [[nodiscard]] std::optional<Digest> finish();
    [[nodiscard]] const std::string& failure() const;

private:
    DigestBackend _backend;
};

// The digest of `bytes`; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] std::optional<Digest> digestOf(DigestAlgorithm algorithm, std::string_view bytes,
                                             std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HASH_H
