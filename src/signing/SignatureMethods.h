// The table of signature methods: the name each value sends and the implementation it selects.
#ifndef TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H
#define TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H

#include <tqoauth/OAuthSigner.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace tqoauth::detail {

// "HMAC-SHA1", "RSA-SHA1", "PLAINTEXT" for 0, 1, 2; std::nullopt for any other value.
[[nodiscard]] std::optional<std::string_view> signatureMethodName(std::int32_t method);

// The implementation for 0 and 2; nullptr for every other value (RSA-SHA1 has none).
[[nodiscard]] OAuthSigner signatureMethodImplementation(std::int32_t method);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H
