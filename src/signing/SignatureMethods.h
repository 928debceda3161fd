// The table of signature methods: the name each value sends, the implementation it selects,
// and how the signing pipeline computes it.
#ifndef TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H
#define TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H

#include <tqoauth/OAuthSigner.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "primitives/HMAC.h"

namespace tqoauth::detail {

struct SignatureMethod {
    enum class Family {
        HMAC,       // keyed with the signing key; the base string streams into the MAC
        RSA,        // signed with the credential's parsed RSA key; the base string streams in
        PlainText,  // the key itself
    };
    std::int32_t value;
    std::string_view name;
    OAuthSigner implementation;
    Family family;
    // The digest of the HMAC and RSA methods, and of their oauth_body_hash.
    std::optional<DigestAlgorithm> digest;
};

// The row of `value`; null for a value without a name.
[[nodiscard]] const SignatureMethod* findSignatureMethod(std::int32_t value);
// The method called `name` exactly ("HMAC-SHA1", ...); null for a name no method has.
[[nodiscard]] const SignatureMethod* findSignatureMethodNamed(std::string_view name);

// The method's name; std::nullopt for a value without one.
[[nodiscard]] std::optional<std::string_view> signatureMethodName(std::int32_t value);

// The implementation; nullptr for a value without one.
[[nodiscard]] OAuthSigner signatureMethodImplementation(std::int32_t value);

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_SIGNING_SIGNATUREMETHODS_H
