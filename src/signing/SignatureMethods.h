// The table of signature methods: the name each value sends, the implementation it selects,
// and the HMAC digest of those whose base string is streamed into the MAC.
#ifndef TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H
#define TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H

#include <tqoauth/OAuthSigner.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "primitives/Hmac.h"

namespace tqoauth::detail {

struct SignatureMethod {
    std::int32_t value;
    std::string_view name;
    // Null for a method that is named but has no implementation.
    OAuthSigner implementation;
    // Set when the method is that HMAC over the base string, so the base string can be fed
    // to the MAC as it is written instead of being built first.
    std::optional<DigestAlgorithm> streamedHmac;
};

// The row of `value`; null for a value without a name.
[[nodiscard]] const SignatureMethod* findSignatureMethod(std::int32_t value);

// "HMAC-SHA1", "RSA-SHA1", "PLAINTEXT", ...; std::nullopt for a value without a name.
[[nodiscard]] std::optional<std::string_view> signatureMethodName(std::int32_t value);

// The implementation; nullptr for a value without one (RSA-SHA1 and unknown values).
[[nodiscard]] OAuthSigner signatureMethodImplementation(std::int32_t value);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H
