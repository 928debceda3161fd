// Message digests (SHA-1, SHA-256, SHA-512) over OpenSSL libcrypto.
#ifndef TQOAUTH_SRC_PRIMITIVES_HASH_H
#define TQOAUTH_SRC_PRIMITIVES_HASH_H

#include <optional>
#include <string>
#include <string_view>

#include "primitives/Hmac.h"

namespace tqoauth::detail {

// The digest of `bytes`; std::nullopt when OpenSSL failed, with `failure` set to why.
[[nodiscard]] std::optional<Digest> digestOf(DigestAlgorithm algorithm, std::string_view bytes,
                                             std::string& failure);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_HASH_H
